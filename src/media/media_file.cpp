/*
 * Opens the path first and then judges the status that came with the descriptor, so the type check
 * and the length describe the very file that is handed out.
 */
#include "media/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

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

}  // namespace hmr::media
