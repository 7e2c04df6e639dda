#include "files/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "base/paths.h"
#include "base/unique_dir.h"
#include "files/natural_order.h"
#include "media/media_types.h"

namespace hmr::files {
namespace {

// Works by turns: "/a/b/./" loses its slash, then the dot of "/.", then the slash again, leaving
// "/a/b". The size test keeps a lone "/" intact.
std::string_view strip_trailing(std::string_view path) {
  while (true) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(1);
      continue;
    }
    if (path == ".") return {};
    return path;
  }
}

// A regular file, links followed. Asked of the file itself, relative to the
// open folder: an entry whose metadata cannot be read (gone since the folder
// was read, a dangling link, no search permission) is skipped.
bool is_regular_file(int dir_fd, const dirent& entry) {
  // The folder's own record rules out folders, devices and the like at no cost.
  if (entry.d_type != DT_REG && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
    return false;
  }
  struct stat st {};
  return fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> list_media_files(std::string_view folder) {
  std::vector<std::string> files;
  base::UniqueDir dir(opendir(std::string(folder).c_str()));
  if (!dir) return files;
  const int dir_fd = dirfd(dir.get());
  // The folder part of every path, converted once: it ends in "/", so the
  // conversion of a name never depends on it.
  const std::string prefix = base::lossy_utf8(base::join_path(folder, ""));
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;  // the end, or an error: keep what was found
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The name is a path of one component: the extension test needs no more,
    // and it rules out most entries that are not media before any query.
    if (!media::is_supported_media(name) || !is_regular_file(dir_fd, *entry)) continue;
    std::string& path = files.emplace_back();
    path.reserve(prefix.size() + name.size());
    path += prefix;
    base::append_lossy_utf8(name, path);
  }
  sort_naturally(files, prefix.size());
  return files;
}

ParentPath parent_path(std::string_view path) {
  path = strip_trailing(path);
  if (path.empty() || path == "/") return {};
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {true, std::string()};
  std::string_view parent = path.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  // For "/x.png" the slash is at 0 and the part before it is empty, which means the root. For
  // "a//b" the loop above has already cut "a/" to "a".
  if (parent.empty()) parent = "/";
  return {true, std::string(parent)};
}

std::vector<std::string> list_sibling_media(std::string_view path) {
  ParentPath parent = parent_path(path);
  if (!parent.has_parent) return {};
  return list_media_files(parent.path);
}

std::vector<std::string> expand_media_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> expanded;
  for (const std::string& path : paths) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      std::vector<std::string> listed = list_media_files(path);
      expanded.insert(expanded.end(), std::make_move_iterator(listed.begin()),
                      std::make_move_iterator(listed.end()));
    } else if (S_ISREG(st.st_mode) && media::is_supported_media(path)) {
      expanded.push_back(path);
    }
  }
  return expanded;
}

}  // namespace hmr::files
