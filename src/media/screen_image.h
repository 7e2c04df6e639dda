// The viewer's reduced whole picture ("s=<box>"): a camera photo decoded, shrunk
// and encoded at the size the screen shows it, so that the engine holds that
// instead of the whole picture until zooming needs every pixel. The picture is
// judged by its header first, as a whole picture is:
// - a picture whose decoding would pass the limit, or whose header cannot be
//   read, is refused with the image module's text;
// - a picture that fits the box upright, and a GIF or an animated PNG (whose
//   frames a reduced version would drop), is sent whole, as without "s=", and
//   so judged as a whole picture is (see whole_image.h: refused, sent as its
//   still or re-encoded);
// - any other is image::make_file_reduced's.
// Pure; any thread.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "media/image/image_codec.h"

namespace hmr::media {

enum class ScreenImageForm { kReduced, kWhole };

// The form for a picture with this header in a `box` square, or the limit text.
Result<ScreenImageForm> screen_image_form(const image::ImageHeader& header, std::uint32_t box);

}  // namespace hmr::media
