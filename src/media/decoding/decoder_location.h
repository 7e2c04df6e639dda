// Where the decoding worker's executable is: beside the running program (as
// installed, and in the build folder), else where the build put it (for the
// test programs, which run from folders of their own).
#pragma once

#include <string>

namespace hmr::media::decoding {

inline constexpr const char* kDecoderName = "halvenmoor-decoder";

std::string decoder_executable();

}  // namespace hmr::media::decoding
