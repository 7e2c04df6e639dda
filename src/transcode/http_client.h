// HTTPS GET for the FFmpeg installation, on libcurl: HTTPS only for the
// address and for every redirect, certificates verified, at most 5
// redirects, no proxy, gzip accepted, a status of 400 or above an error.
// Blocks the calling thread (a blocking-pool thread); no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr::transcode {

struct HttpConfig {
  std::string ca_file;             // empty: the system's trust store
  long connect_timeout_seconds = 30;
  // A transfer that delivers no byte for this long ends with curl's text;
  // the connect time-out alone would let a stalled server hold the
  // installation for ever.
  long stall_timeout_seconds = 60;
  long max_redirects = 5;
};

// The final response, as known before its first body byte.
struct ResponseHead {
  long status = 0;
  std::optional<std::string> content_length;  // the raw value of the first such header
};

// Receives one response body. Any error ends the transfer with that text.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Once, before the first chunk (or at the end for an empty body).
  virtual Status on_start(const ResponseHead& head) = 0;
  virtual Status on_chunk(std::string_view bytes) = 0;
};

// GETs `url` into `sink`. Errors: "<final url>: status code <n>" (with
// " (redirected from <url>)" after a redirect), curl's own text, or the
// sink's text.
Status http_get(const std::string& url, const HttpConfig& config, BodySink& sink);

// The whole body of `url`, refused above `max_bytes`.
Result<std::string> http_get_text(const std::string& url, const HttpConfig& config,
                                  size_t max_bytes);

}  // namespace hmr::transcode
