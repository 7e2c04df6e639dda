#include "clipboard/pasted_image_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "base/atomic_file.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/unique_dir.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "identity.h"

namespace hmr::clipboard {
namespace {

using hmr::base::UniqueDir;
using hmr::base::UniqueFd;

// An opened store folder, or the finding that the name belongs to someone
// else (another user's folder, a link, a file).
struct OpenedFolder {
  base::UniqueFd fd;
  bool foreign = false;
};

Result<OpenedFolder> open_private_folder(const std::string& path, unsigned owner_uid) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return base::last_os_error();
  // O_NOFOLLOW: a link planted at the name must not lead us elsewhere.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR || errno == EACCES) return OpenedFolder{{}, true};
    return base::last_os_error();
  }
  OpenedFolder opened{base::UniqueFd(fd), false};
  struct stat st {};
  if (fstat(fd, &st) != 0) return base::last_os_error();
  if (st.st_uid != owner_uid) {
    opened.foreign = true;
    opened.fd.reset();
    return opened;
  }
  // Ours but open to others (an older umask): nobody else may look in.
  if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) return base::last_os_error();
  return opened;
}

struct StoreFolder {
  std::string path;
  base::UniqueFd fd;
};

// The folders this run fell back to, by temporary folder and user: later
// saves keep to the same one.
struct FallbackFolders {
  std::mutex mutex;
  std::map<std::pair<std::string, unsigned>, std::string> paths;
};

FallbackFolders& fallback_folders() {
  static FallbackFolders folders;
  return folders;
}

// A folder of our own whose name nobody can guess in advance (and so plant),
// once the usual name belongs to someone else.
Result<StoreFolder> open_fallback_folder(const PastedImageStoreSetup& setup) {
  FallbackFolders& folders = fallback_folders();
  std::lock_guard lock(folders.mutex);
  const auto key = std::make_pair(setup.temp_dir, setup.owner_uid);
  if (auto known = folders.paths.find(key); known != folders.paths.end()) {
    Result<OpenedFolder> opened = open_private_folder(known->second, setup.owner_uid);
    if (opened && !opened->foreign) return StoreFolder{known->second, std::move(opened->fd)};
  }
  std::string path = base::join_path(setup.temp_dir, std::string(PRODUCT_TITLE) + "-" +
                                                   std::to_string(setup.owner_uid) + "-XXXXXX");
  // Created 0700 under a fresh name, or not at all.
  if (mkdtemp(path.data()) == nullptr) return base::last_os_error();
  Result<OpenedFolder> opened = open_private_folder(path, setup.owner_uid);
  if (!opened) return std::move(opened).take_error();
  if (opened->foreign) return Error{base::os_error_text(EACCES)};
  folders.paths[key] = path;
  return StoreFolder{std::move(path), std::move(opened->fd)};
}

Result<StoreFolder> open_store_folder(const PastedImageStoreSetup& setup) {
  Status parents = base::create_directories(setup.temp_dir);
  if (!parents) return std::move(parents).take_error();
  std::string path = base::join_path(setup.temp_dir, PRODUCT_TITLE);
  Result<OpenedFolder> opened = open_private_folder(path, setup.owner_uid);
  if (!opened) return std::move(opened).take_error();
  if (!opened->foreign) return StoreFolder{std::move(path), std::move(opened->fd)};
  return open_fallback_folder(setup);
}

bool older_than_limit(const timespec& now, const timespec& modified) {
  std::int64_t seconds = 0;
  if (__builtin_sub_overflow(static_cast<std::int64_t>(now.tv_sec),
                             static_cast<std::int64_t>(modified.tv_sec), &seconds)) {
    return modified.tv_sec < 0;  // a time before any real clock reading
  }
  if (seconds != kPastedImageMaxAgeSeconds) return seconds > kPastedImageMaxAgeSeconds;
  return now.tv_nsec > modified.tv_nsec;
}

// Deletes entries last modified more than the age limit before `now`. Each
// failure only skips that entry: a sub-folder or a file we may not delete
// stays, and the save goes on.
void remove_old_entries(int dir_fd, const timespec& now) {
  int list_fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (list_fd < 0) return;
  base::UniqueDir dir(fdopendir(list_fd));
  if (!dir) {
    ::close(list_fd);
    return;
  }
  rewinddir(dir.get());
  while (dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (older_than_limit(now, st.st_mtim)) unlinkat(dir_fd, entry->d_name, 0);
  }
}

}  // namespace

PastedImageStoreSetup default_store_setup() {
  PastedImageStoreSetup setup;
  setup.temp_dir = g_get_tmp_dir();
  clock_gettime(CLOCK_REALTIME, &setup.now);
  setup.owner_uid = geteuid();
  return setup;
}

std::string pasted_image_stem(std::string_view name) {
  // The characters no file name may hold on some desktop, and NUL, which
  // would cut the path short.
  static constexpr std::string_view kMapped("\\/:*?\"<>|\0", 10);
  std::string stem(name);
  for (char& c : stem) {
    if (kMapped.find(c) != std::string_view::npos) c = '-';
  }
  return stem;
}

std::string pasted_image_file_name(std::string_view stem, std::int64_t attempt) {
  std::string name(stem);
  if (attempt > 1) name += " (" + std::to_string(attempt) + ")";
  return name + ".png";
}

Result<std::string> save_pasted_image(const PastedImageStoreSetup& setup, std::string_view name,
                                      std::string_view bytes) {
  Result<StoreFolder> folder = open_store_folder(setup);
  if (!folder) return std::move(folder).take_error();
  const int dir_fd = folder->fd.get();

  // Before naming, so that a name freed by the clean-up is used again and the
  // new file is never removed by its own save.
  remove_old_entries(dir_fd, setup.now);

  const std::string stem = pasted_image_stem(name);
  for (std::int64_t attempt = 1; attempt <= INT32_MAX; ++attempt) {
    const std::string file_name = pasted_image_file_name(stem, attempt);
    // O_EXCL takes the name only if nothing holds it, not even a dangling
    // link, and two saves of the same name at once get different files.
    base::UniqueFd file(openat(dir_fd, file_name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) {
      if (errno == EEXIST) continue;
      return base::last_os_error();
    }
    Status written = base::write_all(file.get(), bytes);
    if (written && ::close(file.release()) != 0) written = base::last_os_error();
    if (!written) {
      // A torn picture would open as a broken file later; the caller reports
      // the failure instead.
      unlinkat(dir_fd, file_name.c_str(), 0);
      return std::move(written).take_error();
    }
    return base::lossy_utf8(base::join_path(folder->path, file_name));
  }
  return Error{base::os_error_text(EEXIST)};
}

Result<std::string> save_pasted_image(std::string_view name, std::string_view bytes) {
  return save_pasted_image(default_store_setup(), name, bytes);
}

}  // namespace hmr::clipboard
