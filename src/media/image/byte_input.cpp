/*
 * Supplies bytes to the decoders through one read contract, met once by a descriptor and once by a
 * span in memory. Both sources keep their own logical position, which read advances and seek
 * merely replaces, so a bad position shows only at the next read. read_exact is built on that
 * virtual read and turns an early end of data into an error.
 */
#include "media/image/byte_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/os_error.h"

namespace hmr::media::image {

// An empty span succeeds without a read. After a failure the bytes already copied stay in out and
// the position stays advanced.
Status Input::read_exact(std::span<std::uint8_t> out, const char* truncated_text) {
  std::size_t done = 0;
  while (done < out.size()) {
    Result<std::size_t> got = read(out.subspan(done));
    if (!got) return std::move(got).take_error();
    if (*got == 0) return Error{truncated_text};
    done += *got;
  }
  return ok_status();
}

Result<std::size_t> FdInput::read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // The buffer is a window on the file, so a seek back inside it costs no system call.
    if (position_ >= buffer_start_ && position_ < buffer_start_ + buffer_fill_) {
      std::size_t offset = static_cast<std::size_t>(position_ - buffer_start_);
      std::size_t take = std::min(out.size() - done, buffer_fill_ - offset);
      std::memcpy(out.data() + done, buffer_.data() + offset, take);
      done += take;
      position_ += take;
      continue;
    }
    // Large reads bypass the buffer.
    std::size_t want = out.size() - done;
    // A direct read leaves the window untouched, and it stays valid because it is tied to its own
    // file offset.
    bool direct = want >= buffer_.size();
    std::uint8_t* target = direct ? out.data() + done : buffer_.data();
    std::size_t length = direct ? want : buffer_.size();
    ssize_t got = pread(fd_, target, length, static_cast<off_t>(position_));
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::last_os_error();
    }
    if (got == 0) break;
    if (direct) {
      done += static_cast<std::size_t>(got);
      position_ += static_cast<std::uint64_t>(got);
    } else {
      // Nothing is copied here; the next turn finds position_ inside the new window and serves it
      // from there.
      buffer_start_ = position_;
      buffer_fill_ = static_cast<std::size_t>(got);
    }
  }
  return done;
}

Status FdInput::seek(std::uint64_t position) {
  // The bound keeps the later cast to off_t from turning negative.
  if (position > static_cast<std::uint64_t>(INT64_MAX)) return Error{base::os_error_text(EINVAL)};
  position_ = position;
  return ok_status();
}

Result<std::uint64_t> FdInput::size() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return base::last_os_error();
  return static_cast<std::uint64_t>(st.st_size);
}

Result<std::size_t> MemoryInput::read(std::span<std::uint8_t> out) {
  // seek accepts positions past the end, so this test must come before the subtraction below,
  // which would wrap.
  if (position_ >= bytes_.size()) return std::size_t{0};
  std::size_t take = std::min<std::size_t>(out.size(), bytes_.size() - position_);
  std::memcpy(out.data(), bytes_.data() + position_, take);
  position_ += take;
  return take;
}

Status MemoryInput::seek(std::uint64_t position) {
  position_ = position;
  return ok_status();
}

}  // namespace hmr::media::image
