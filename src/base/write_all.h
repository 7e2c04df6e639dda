// Writing a whole buffer to a descriptor.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace hmr::base {

// Writes all `size` bytes (EINTR retried). The error is the OS text, or
// "failed to write whole buffer" when the system accepts nothing.
Status write_all(int fd, const char* data, size_t size);

inline Status write_all(int fd, std::string_view bytes) {
  return write_all(fd, bytes.data(), bytes.size());
}

}  // namespace hmr::base
