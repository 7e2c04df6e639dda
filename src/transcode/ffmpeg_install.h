// `ffmpeg_install`: downloads the release archive into the FFmpeg folder with
// "ffmpeg-progress" events, checks it against the SHA-256 the release
// publishes, extracts FFmpeg and tests that the program is there. Blocks a
// blocking-pool thread for the whole installation; keeps nothing afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "commands/host_handle.h"
#include "transcode/install_config.h"

namespace hmr::transcode {

inline constexpr const char* kProgramMissingText = "ffmpeg fehlt im Download";
inline constexpr const char* kChecksumMissingText = "Keine Pruefsumme fuer den Download gefunden";
inline constexpr const char* kChecksumMismatchText = "Pruefsumme des Downloads stimmt nicht";

// Content-Length as the progress total: trimmed, an optional "+", digits
// only, within 64 bits; anything else (or no header) is 0. Pure.
uint64_t parse_content_length(std::optional<std::string_view> value);

// The 200 ms rule of the progress events: due when strictly more than 200 ms
// have passed since the mark, which then moves to `now`. A clock that reads
// earlier than the mark counts as no time passed.
class ProgressMark {
 public:
  static constexpr std::chrono::milliseconds kInterval{200};
  explicit ProgressMark(std::chrono::steady_clock::time_point start) : mark_(start) {}
  bool due(std::chrono::steady_clock::time_point now);

 private:
  std::chrono::steady_clock::time_point mark_;
};

// The lowercase hex digest that a sha256sum-style list gives `file_name`. Pure.
std::optional<std::string> find_published_sha256(std::string_view checksums,
                                                 std::string_view file_name);

// Sends "ffmpeg-progress" {"received":..., "total":...} to every web view.
void emit_ffmpeg_progress(const commands::HostHandle& host, uint64_t received, uint64_t total);

// The whole installation; success, or one error text.
Status install_ffmpeg(const commands::HostHandle& host, const InstallConfig& config);

}  // namespace hmr::transcode
