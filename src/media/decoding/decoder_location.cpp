/*
 * Prefers a decoder beside the program that this process may execute; otherwise answers the path
 * compiled in by the build.
 */
#include "media/decoding/decoder_location.h"

#include <unistd.h>

#include "base/paths.h"

namespace hmr::media::decoding {

std::string decoder_executable() {
  const std::string beside = base::beside_program(kDecoderName);
  if (!beside.empty() && ::access(beside.c_str(), X_OK) == 0) return beside;
  return HMR_DECODER_BUILD_PATH;
}

}  // namespace hmr::media::decoding
