/*
 * Checks and trims UTF-8 text and cuts a byte stream into lines. The trimming functions decode
 * without bounds checks, so their input must already have passed is_well_formed_utf8.
 * LineReader::next takes bytes from buffer_ between begin_ and end_ and refills it only once it is
 * used up. An unfinished line waits in pending_ across reads, and across calls that end with
 * kStopped.
 */
#include "transcode/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace hmr::transcode {
namespace {

// Decodes the code point at `pos` of well-formed UTF-8 and its length.
char32_t decode_at(std::string_view text, size_t pos, size_t& length) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if (lead < 0xE0) {
    length = 2;
    return (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (lead < 0xF0) {
    length = 3;
    // For the bytes E2 80 A8 this gives 0x2000 | 0x00 | 0x28 = U+2028, which is_white_space
    // accepts.
    return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  length = 4;
  return (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
         (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Start of the last code point that ends at `end` (exclusive).
size_t previous_start(std::string_view text, size_t end) {
  // Needs `end` above 0. Continuation bytes have the form 10xxxxxx, so stepping back over them
  // ends on the lead byte.
  size_t pos = end - 1;
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

}  // namespace

bool is_well_formed_utf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    unsigned char b = at(i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only begin overlong forms, and 80 to BF only continue a sequence; as lead
    // bytes they all end in the last branch.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;   // overlong
      if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;   // overlong
      if (b == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // Rejects a sequence cut off by the end of the text, before the checks below read past it.
    if (n - i < length) return false;
    if (at(i + 1) < low || at(i + 1) > high) return false;
    for (size_t k = 2; k < length; ++k) {
      if ((at(i + k) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string_view skip_leading_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = 1;
    if (!is_white_space(decode_at(text, pos, length))) break;
    pos += length;
  }
  return text.substr(pos);
}

std::string_view trim_white_space(std::string_view text) {
  text = skip_leading_white_space(text);
  size_t end = text.size();
  while (end > 0) {
    size_t start = previous_start(text, end);
    size_t length = 1;
    if (!is_white_space(decode_at(text, start, length))) break;
    end = start;
  }
  return text.substr(0, end);
}

LineReader::LineReader(int fd) : fd_(fd), buffer_(kBufferSize) {}

LineReader::Outcome LineReader::next(std::string& line, int poll_ms,
                                     const std::function<bool()>& should_stop) {
  while (true) {
    if (begin_ < end_) {
      const char* start = buffer_.data() + begin_;
      const void* found = std::memchr(start, '\n', end_ - begin_);
      if (found != nullptr) {
        size_t count = static_cast<const char*>(found) - start;
        pending_.append(start, count);
        begin_ += count + 1;
        // Tested on the joined line, not on the buffer, so a "\r" that ended one read is also
        // removed when its "\n" starts the next.
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        line = std::move(pending_);
        // A moved-from string has unspecified content, so it is emptied explicitly before the next
        // line is gathered.
        pending_.clear();
        return Outcome::kLine;
      }
      pending_.append(start, end_ - begin_);
      begin_ = end_ = 0;
    }
    // Once the end was seen, later calls return here without touching the descriptor again.
    if (ended_) return Outcome::kEnd;
    if (should_stop) {
      pollfd waiter{fd_, POLLIN, 0};
      int ready = ::poll(&waiter, 1, poll_ms);
      if (ready < 0 && errno != EINTR) {
        pending_.clear();
        return Outcome::kFailed;
      }
      // 0 is a time-out and a negative value here an interrupted wait. The stop question is asked
      // only in these cases, when no data is waiting.
      if (ready <= 0) {
        if (should_stop()) return Outcome::kStopped;
        continue;
      }
    }
    // When the writer has closed the pipe, poll reports that as ready as well, and this read then
    // returns 0.
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      pending_.clear();
      return Outcome::kFailed;
    }
    if (n == 0) {
      ended_ = true;
      // A stream that ends in "\n" leaves nothing pending, so no extra empty line is reported.
      if (pending_.empty()) return Outcome::kEnd;
      line = std::move(pending_);  // the last line keeps a trailing "\r"
      pending_.clear();
      return Outcome::kLine;
    }
    begin_ = 0;
    end_ = static_cast<size_t>(n);
  }
}

}  // namespace hmr::transcode
