#include "media/decoding/decoder_location.h"

#include <unistd.h>

#include <climits>

namespace hmr::media::decoding {

std::string decoder_executable() {
  char own[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", own, sizeof own - 1);
  if (length > 0) {
    std::string beside(own, static_cast<std::size_t>(length));
    beside.resize(beside.rfind('/') + 1);
    beside += kDecoderName;
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  return HMR_DECODER_BUILD_PATH;
}

}  // namespace hmr::media::decoding
