// Which FFmpeg archive to download: the newest "ffmpeg-n<version>" static
// linux64 LGPL build of the release feed, else a fixed fallback archive; and
// where its published SHA-256 is. Never fails. Blocks for the feed request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transcode/install_config.h"

namespace hmr::transcode {

inline constexpr size_t kMaxFeedBytes = 8 * 1024 * 1024;

struct ReleaseArchive {
  std::string url;
  std::string file_name;                   // the name its checksum line carries
  std::optional<std::string> sha256;       // lowercase hex, when the feed states it
  std::optional<std::string> checksums_url;  // else a sha256sum list to look it up in
  std::optional<std::string> feed_error;     // the client's text when the feed request failed
};

// `text` as lowercase hex when it is exactly 64 hex digits (either case), the
// form of a SHA-256 digest; none otherwise. Pure.
std::optional<std::string> sha256_hex(std::string_view text);

// The numeric parts of a version text ("7.1" -> 7, 1); unreadable parts are
// left out. Pure.
std::vector<uint32_t> parse_release_version(std::string_view text);

// True for "ffmpeg-n...-latest-linux64-lgpl-...tar.xz" without "-shared-". Pure.
bool is_release_archive_name(std::string_view name);

// The choice for a feed body (nullopt: the request failed). Pure.
ReleaseArchive choose_release_archive(const std::optional<std::string>& feed_body,
                                      const InstallConfig& config);

// Requests the feed and chooses; a failed request is kept in `feed_error`.
ReleaseArchive select_release_archive(const InstallConfig& config);

}  // namespace hmr::transcode
