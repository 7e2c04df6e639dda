// Writing a whole buffer to a descriptor, as the installation's files need.
#pragma once

#include <cstddef>

#include "lib/result.h"

namespace hmr::transcode {

// Writes all `size` bytes (EINTR retried). The error is the OS text, or
// "failed to write whole buffer" when the system accepts nothing.
Status write_all(int fd, const char* data, size_t size);

}  // namespace hmr::transcode
