#include "base/atomic_file.h"

#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <sys/param.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/os_error.h"
#include "base/write_all.h"

namespace hmr::base {
namespace {

// The file a write to `path` lands in: `path` itself, or the end of its chain
// of symbolic links (a link's relative target counts from the link's folder).
// A dangling link leads to the file it names, which the write then creates.
Result<std::string> follow_links(std::string path) {
  for (int hops = 0; hops <= MAXSYMLINKS; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(PATH_MAX);
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return last_os_error();
    if (static_cast<size_t>(length) >= target.size()) return Error{os_error_text(ENAMETOOLONG)};
    std::string next(target.data(), static_cast<size_t>(length));
    if (!next.starts_with('/')) {
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    }
    path = std::move(next);
  }
  return Error{os_error_text(ELOOP)};
}

// The permission bits the new file takes over, or none when there is no
// file yet. Only a regular file is ever replaced.
Result<std::optional<mode_t>> kept_mode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<mode_t>();
    return last_os_error();
  }
  if (S_ISDIR(st.st_mode)) return Error{os_error_text(EISDIR)};
  if (!S_ISREG(st.st_mode)) return Error{os_error_text(EINVAL)};
  return std::optional<mode_t>(st.st_mode & 07777);
}

}  // namespace

Status write_file_atomically(const std::string& path, std::string_view bytes) {
  Result<std::string> target = follow_links(path);
  if (!target) return std::move(target).take_error();
  Result<std::optional<mode_t>> mode = kept_mode(*target);
  if (!mode) return std::move(mode).take_error();

  std::string tmpl = *target + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return last_os_error();
  auto fail = [&](int code) -> Status {
    close(fd);
    unlink(name.data());
    return Error{os_error_text(code)};
  };
  // mkostemp creates 0600; a new file gets the usual mode of a user's file.
  if (fchmod(fd, mode->value_or(0644)) != 0) return fail(errno);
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
  if (rename(name.data(), target->c_str()) != 0) {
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

}  // namespace hmr::base
