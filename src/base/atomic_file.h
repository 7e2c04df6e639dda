// Replacing a file so that no reader ever meets a torn one.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr::base {

// Writes `bytes` to a new temporary file and renames it over `path`, flushed
// first. A symbolic link at `path` stays: the file it leads to is the one
// replaced, with the temporary file beside it. An existing file keeps its
// permission bits; a new one gets 0644. A folder, FIFO, device or socket at
// the end of the path is never replaced ("Is a directory (os error 21)",
// "Invalid argument (os error 22)"). On failure the old file is untouched and
// the temporary file is removed; the error is the OS text.
Status write_file_atomically(const std::string& path, std::string_view bytes);

// Creates `dir` and every missing folder above it (mode 0700 for new ones).
Status create_directories(const std::string& dir);

}  // namespace hmr::base
