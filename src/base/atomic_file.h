// Replacing a file so that no reader ever meets a torn one.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr {

// Writes `bytes` to a new temporary file next to `path`, flushes it and
// renames it over `path`. On failure `path` is untouched and the temporary
// file is removed; the error is the OS text.
Status write_file_atomically(const std::string& path, std::string_view bytes);

// Creates `dir` and every missing folder above it (mode 0700 for new ones).
Status create_directories(const std::string& dir);

}  // namespace hmr
