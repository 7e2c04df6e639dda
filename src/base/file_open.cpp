#include "base/file_open.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "base/os_error.h"

namespace hmr {

Result<OpenedForReading> open_for_reading(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return Error{os_error_text(EINVAL)};
  const std::string c_path(path);
  // O_NONBLOCK changes nothing for regular files.
  OpenedForReading opened{
      UniqueFd(::open(c_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))};
  if (!opened.fd) return last_os_error();
  if (::fstat(opened.fd.get(), &opened.status) != 0) return last_os_error();
  return opened;
}

}  // namespace hmr
