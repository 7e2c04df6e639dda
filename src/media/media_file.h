// Opening the files that media requests name: streams and covers are opened
// here (pictures by the image codec's open_image_reader, which keeps the same
// rules). A path with a NUL byte is
// refused (a C call would silently cut it short), and only regular files are
// served, checked without ever blocking on a FIFO or a device. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace hmr::media {

struct OpenFile {
  base::UniqueFd fd;
  std::uint64_t length = 0;  // from the open file's metadata
};

// Opens `path` read-only. Errors are operating-system texts: "Invalid
// argument (os error 22)" for a NUL inside the path or a file that is not a
// regular file or folder, "Is a directory (os error 21)" for a folder.
Result<OpenFile> open_regular_file(std::string_view path);

}  // namespace hmr::media
