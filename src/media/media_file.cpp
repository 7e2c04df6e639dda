#include "media/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "base/file_open.h"
#include "base/os_error.h"

namespace hmr::media {

Result<OpenFile> open_regular_file(std::string_view path) {
  Result<base::OpenedForReading> opened = base::open_for_reading(path);
  if (!opened) return std::move(opened).take_error();
  const mode_t mode = opened->status.st_mode;
  if (S_ISDIR(mode)) return Error{base::os_error_text(EISDIR)};
  if (!S_ISREG(mode)) return Error{base::os_error_text(EINVAL)};
  return OpenFile{std::move(opened->fd), static_cast<std::uint64_t>(opened->status.st_size)};
}

Result<std::string> read_exactly(int fd, std::uint64_t offset, std::uint64_t length) {
  if (length > std::numeric_limits<std::size_t>::max() / 2 ||
      offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - length) {
    return Error{base::os_error_text(EOVERFLOW)};
  }
  std::string buffer;
  buffer.resize(static_cast<std::size_t>(length));
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got =
        ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::last_os_error();
    }
    if (got == 0) return Error{"Unexpected end of file"};
    done += static_cast<std::size_t>(got);
  }
  return buffer;
}

}  // namespace hmr::media
