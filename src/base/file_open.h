// Opening a file for reading without ever blocking: a FIFO named like a
// picture or a video must not wait for a writer, and a path with a NUL byte
// is refused (a C call would silently cut it short and open another file).
// Any thread.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace hmr {

struct OpenedForReading {
  UniqueFd fd;
  struct stat status {};  // of the open file, so the type check cannot race
};

// Opens `path` read-only, close-on-exec, without blocking and without taking
// a terminal. The caller decides which file types it accepts. Errors are OS
// texts ("Invalid argument (os error 22)" for a NUL inside the path).
Result<OpenedForReading> open_for_reading(std::string_view path);

}  // namespace hmr
