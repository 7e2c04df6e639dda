// Opening a file for reading without ever blocking: a FIFO named like a
// picture, a video or a settings file must not wait for a writer, and a path
// with a NUL byte is refused (a C call would silently cut it short and open
// another file). Any thread.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace hmr::base {

struct OpenedForReading {
  UniqueFd fd;
  struct stat status {};  // of the open file, so the type check cannot race
};

// Opens `path` read-only, close-on-exec, without blocking and without taking
// a terminal. The caller decides which file types it accepts. Errors are OS
// texts ("Invalid argument (os error 22)" for a NUL inside the path).
Result<OpenedForReading> open_for_reading(std::string_view path);

// The whole content of the regular file at `path` (links followed). A folder
// gives "Is a directory (os error 21)", a FIFO, device or socket "Invalid
// argument (os error 22)" without being read, and content beyond `max_bytes`
// "File too large (os error 27)".
Result<std::string> read_regular_file(std::string_view path,
                                      std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

}  // namespace hmr::base
