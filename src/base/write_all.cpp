/*
 * Repeats write until the kernel has taken every byte, as one call may accept only part; a size of
 * 0 succeeds without writing.
 */
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"

namespace hmr::base {

Status write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_os_error();
    if (n == 0) return Error{"failed to write whole buffer"};
    data += n;
    size -= static_cast<size_t>(n);
  }
  return ok_status();
}

}  // namespace hmr::base
