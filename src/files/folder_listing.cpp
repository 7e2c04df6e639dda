/*
 * Lists the supported media files of a folder and builds on that for two other questions: which
 * files lie beside a path, and which files a mixed set of paths stands for. list_sibling_media
 * finds the folder with parent_path, and expand_media_paths asks stat whether a path is a folder
 * or a file; both then use list_media_files. Sorting happens per folder, so an expansion keeps the
 * order of the given paths.
 */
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

}  // namespace

std::vector<std::string> list_media_files(std::string_view folder) {
  std::vector<std::string> files;
  UniqueDir dir(opendir(std::string(folder).c_str()));
  if (!dir) return files;
  // The descriptor belongs to `dir`, which closes it; it must not be closed separately.
  const int dir_fd = dirfd(dir.get());
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;  // the end, or an error: keep what was found
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = join_path(folder, name);
    struct stat st {};
    // Looked up relative to the open folder. Flag 0 follows links, so a link to a regular file
    // counts, while a dangling link fails here and is skipped.
    if (fstatat(dir_fd, entry->d_name, &st, 0) != 0) continue;
    if (!S_ISREG(st.st_mode) || !is_supported_media(path)) continue;
    files.push_back(lossy_utf8(path));
  }
  sort_naturally(files);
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
    } else if (S_ISREG(st.st_mode) && is_supported_media(path)) {
      expanded.push_back(path);
    }
  }
  return expanded;
}

}  // namespace hmr::files
