// Splits what FFmpeg writes to a pipe into lines, and the UTF-8 rules both of
// its output streams are read with. Used by one thread at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hmr::transcode {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_well_formed_utf8(std::string_view bytes);

// `text` (well-formed UTF-8) without its leading Unicode White_Space.
std::string_view skip_leading_white_space(std::string_view text);

// `text` (well-formed UTF-8) without White_Space at either end.
std::string_view trim_white_space(std::string_view text);

// Reads a pipe through one 8,192-byte buffer. A line ends after "\n"; the
// "\n" and one "\r" right before it are removed. Bytes after the last "\n"
// form one last line, kept whole. Does not own the descriptor.
class LineReader {
 public:
  static constexpr size_t kBufferSize = 8192;
  enum class Outcome { kLine, kEnd, kFailed, kStopped };

  explicit LineReader(int fd);

  // Blocks until the next line, the end of the stream or a failed read
  // (EINTR is retried). With `should_stop`, the wait is woken every
  // `poll_ms` milliseconds and ends with kStopped once it returns true.
  // After a failed read the unfinished line is dropped.
  Outcome next(std::string& line, int poll_ms = -1,
               const std::function<bool()>& should_stop = nullptr);

 private:
  int fd_;
  std::vector<char> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace hmr::transcode
