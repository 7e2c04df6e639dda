// Turning a picture offered on the clipboard into PNG bytes, with the image
// codec module. Any thread; keeps no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "media/image/image_codec.h"

namespace hmr::clipboard {

// The codec format that a picture target's MIME type names, or nullopt.
std::optional<media::image::ImageFormat> format_of_picture_target(std::string_view mime_type);

// Decodes `bytes` as the format `mime_type` names (not sniffed: the owner
// said what it is) under the codec's limits, and encodes the picture as PNG.
// Failures are the codec's texts.
Result<std::string> picture_to_png(std::string_view bytes, std::string_view mime_type);

}  // namespace hmr::clipboard
