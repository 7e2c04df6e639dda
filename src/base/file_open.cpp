/*
 * Opens a path and takes its type from the open descriptor, then reads regular files in chunks up
 * to a byte limit, so what was checked is what is read.
 */
#include "base/file_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"

namespace hmr::base {

Result<OpenedForReading> open_for_reading(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return Error{os_error_text(EINVAL)};
  // The view need not end in a NUL, which open requires.
  const std::string c_path(path);
  // O_NONBLOCK changes nothing for regular files.
  OpenedForReading opened{
      UniqueFd(::open(c_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))};
  if (!opened.fd) return last_os_error();
  if (::fstat(opened.fd.get(), &opened.status) != 0) return last_os_error();
  return opened;
}

Result<std::string> read_regular_file(std::string_view path, std::size_t max_bytes) {
  Result<OpenedForReading> opened = open_for_reading(path);
  if (!opened) return std::move(opened).take_error();
  const mode_t mode = opened->status.st_mode;
  if (S_ISDIR(mode)) return Error{os_error_text(EISDIR)};
  if (!S_ISREG(mode)) return Error{os_error_text(EINVAL)};
  std::string content;
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(opened->fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (got == 0) return content;
    // The content never exceeds max_bytes, so the subtraction cannot wrap: with a limit of 10 and
    // 8 bytes held, 2 more are kept and 3 give EFBIG.
    if (static_cast<std::size_t>(got) > max_bytes - content.size()) {
      return Error{os_error_text(EFBIG)};
    }
    content.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace hmr::base
