// The supported files of a folder in natural order, and the expansion of
// opened paths into files. Never recursive, nothing cached, never fails:
// unreadable folders and entries only make the result shorter.
// Blocking file-system work: call on the blocking pool, never the main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hmr::files {

// Supported regular files (links followed) directly inside `folder`, each as
// the folder path as given + "/" + name (no "/" added after "" or a trailing
// "/"), converted to lossy UTF-8, in natural order by name.
std::vector<std::string> list_media_files(std::string_view folder);

// The path without its last component (trailing "/" and "." components are
// ignored first): "/" for "/x.png", "" for a bare name such as "x.png".
// `has_parent` is false for "", "/" and ".".
struct ParentPath {
  bool has_parent = false;
  std::string path;
};
ParentPath parent_path(std::string_view path);

// list_media_files of the path's parent folder; [] when it has none.
std::vector<std::string> list_sibling_media(std::string_view path);

// For each path in order: a folder gives its listing, a supported regular
// file gives the path unchanged, anything else nothing. No de-duplication.
std::vector<std::string> expand_media_paths(const std::vector<std::string>& paths);

}  // namespace hmr::files
