// Where the FFmpeg installation gets its archive from and how it talks to the
// network. The shipped program uses `production()` only: its addresses are
// constants, with no run-time override, since whoever could change them could
// make the viewer install and run their program. Tests pass their own.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "transcode/http_client.h"

namespace hmr::transcode {

struct InstallConfig {
  std::string release_feed_url;        // JSON description of the latest release
  std::string fallback_archive_url;    // used whenever the feed gives no archive
  std::string fallback_checksums_url;  // sha256sum list that covers the fallback archive
  HttpConfig http;
  std::function<std::chrono::steady_clock::time_point()> clock = [] {
    return std::chrono::steady_clock::now();
  };

  static InstallConfig production();
};

}  // namespace hmr::transcode
