// Path text rules shared by the command line, the second-launch hand-over and
// the file commands. Paths are POSIX byte strings; text crosses to the page as
// UTF-8 with U+FFFD for invalid sequences.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hmr::base {

// Bytes as valid UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The same, appended to `out`.
void append_lossy_utf8(std::string_view bytes, std::string& out);

// True for a path that starts at the root ("/...").
bool is_absolute_path(std::string_view path);

// `relative` joined onto `base` with one "/" between them, without resolving
// "." or "..". An empty `relative` gives `base` with a trailing "/"; an empty
// `base` leaves `relative` as it is.
std::string join_path(std::string_view base, std::string_view relative);

// The command-line rule: arguments that begin with "-" are dropped, absolute
// ones kept, the rest joined onto `cwd`; each result made lossy UTF-8.
std::vector<std::string> absolutise_arguments(const std::vector<std::string>& args,
                                              std::string_view cwd);

// The process's working directory, or "" when it cannot be determined.
std::string current_directory();

// `name` in the folder of the running program's executable, or "" when its
// path cannot be read: where the program finds what is installed beside it.
std::string beside_program(std::string_view name);

}  // namespace hmr::base
