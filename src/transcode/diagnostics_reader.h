// Reads FFmpeg's standard error on a thread of its own, one reader per FFmpeg
// attempt: the input's duration for the progress ratio, and the last 8 lines
// for the error text of a failed attempt.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace hmr::transcode {

// Written once by the reader; read by the run for every progress line.
struct SharedDuration {
  std::mutex lock;
  std::optional<double> seconds;
};

// The last lines the reader handled, oldest first. Read by the run only after
// the reader has ended.
struct StderrTail {
  static constexpr size_t kMaxLines = 8;
  std::mutex lock;
  std::deque<std::string> lines;

  // The lines joined with "\n" (nothing after the last).
  std::string joined();
};

// The seconds of FFmpeg's "Duration:" value (the text after "Duration:"),
// such as " 00:01:02.50, start: 0.000000" -> 62.5. Pure.
std::optional<double> parse_ffmpeg_duration(std::string_view text);

// Handles one line (well-formed UTF-8, without its line break): a duration
// line fills an empty `duration`; every line joins the tail.
void handle_stderr_line(const std::string& line, SharedDuration& duration, StderrTail& tail);

// The reader thread's body. Reads `pipe` (owned; closed on return) line by
// line until the stream ends, a read fails or a line is not well-formed UTF-8.
void read_ffmpeg_stderr(base::UniqueFd pipe, std::shared_ptr<SharedDuration> duration,
                        std::shared_ptr<StderrTail> tail);

}  // namespace hmr::transcode
