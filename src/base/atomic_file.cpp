#include "base/atomic_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/os_error.h"
#include "base/write_all.h"

namespace hmr {

Status write_file_atomically(const std::string& path, std::string_view bytes) {
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return last_os_error();
  auto fail = [&](int code) -> Status {
    close(fd);
    unlink(name.data());
    return Error{os_error_text(code)};
  };
  // mkostemp creates 0600; keep the usual mode of a user's file.
  fchmod(fd, 0644);
  if (Status written = write_all(fd, bytes); !written) {
    close(fd);
    unlink(name.data());
    return written;
  }
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    int code = errno;
    unlink(name.data());
    return Error{os_error_text(code)};
  }
  if (rename(name.data(), path.c_str()) != 0) {
    int code = errno;
    unlink(name.data());
    return Error{os_error_text(code)};
  }
  return ok_status();
}

Status create_directories(const std::string& dir) {
  if (dir.empty()) return ok_status();
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return last_os_error();
  return ok_status();
}

}  // namespace hmr
