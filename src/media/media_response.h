// The answer to one media request, and the one-shot responder that carries it
// back to the transport (the loopback media server).
//
// A response has a status, headers in the order they were added, and a body:
// either bytes in memory or a region of an open file that the transport
// streams itself, so that large files never pass through memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

namespace hmr::media {

using Headers = std::vector<std::pair<std::string, std::string>>;

// `length` bytes of `fd` starting at `offset`; the response owns the fd.
struct FileRegion {
  base::UniqueFd fd;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct MediaResponse {
  int status = 500;
  Headers headers;
  std::string body;                // used when `file` is empty
  std::optional<FileRegion> file;  // the body streamed from a file

  // The value of the first header named `name` (exact spelling), or none.
  std::optional<std::string_view> header(std::string_view name) const;
};

inline constexpr const char* kCacheForever = "max-age=31536000, immutable";
inline constexpr const char* kTextPlainUtf8 = "text/plain; charset=utf-8";

// Content-Type, Cache-Control (a year for 200, else "no-store"), and the
// body. Which origins may read it is the transport's decision.
MediaResponse simple_response(int status, std::string body, std::string content_type);
// The simple shape around a file region (whole images sent as stored).
MediaResponse simple_file_response(int status, FileRegion file, std::string content_type);
// The simple shape with "text/plain; charset=utf-8" and the text as body.
MediaResponse error_response(int status, std::string text);

// Takes exactly one response. Move-only; it may be handed to any thread and
// answered there. Destroying it unanswered answers 500,
// so a request can never hang; its text is the host's failed-task text.
class MediaResponder {
 public:
  using Sink = std::function<void(MediaResponse)>;

  MediaResponder() = default;
  explicit MediaResponder(Sink sink) : sink_(std::move(sink)) {}
  MediaResponder(MediaResponder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  MediaResponder& operator=(MediaResponder&& other) noexcept;
  MediaResponder(const MediaResponder&) = delete;
  MediaResponder& operator=(const MediaResponder&) = delete;
  ~MediaResponder();

  // The first call delivers; later calls are ignored.
  void respond(MediaResponse response);
  bool answered() const { return !sink_; }

 private:
  void drop();
  Sink sink_;
};

}  // namespace hmr::media
