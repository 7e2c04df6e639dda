// libexif's reading of the orientation tag, the reference the codec's own
// EXIF reader is held to (in the tests and the fuzzer; the program does not
// link libexif).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "media/image/image_codec.h"

namespace hmr::media::image::testing {

// The orientation libexif finds in IFD0 of an EXIF block that starts with
// "Exif\0\0" or with the TIFF header: a SHORT value 1 to 8, else nullopt.
std::optional<Orientation> libexif_orientation(std::span<const std::uint8_t> exif);

}  // namespace hmr::media::image::testing
