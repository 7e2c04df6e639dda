// How a whole picture (PNG, JPEG, GIF, BMP) reaches the page. The browser
// engine decodes what it is sent without the image module's memory limit,
// and it ignores a PNG's eXIf orientation, so the header is judged before the
// engine gets any byte:
// - a picture whose decoding would pass the limit, or whose header cannot be
//   read, is refused with the image module's text, as its thumbnail is;
// - a PNG that its eXIf chunk turns is sent upright, re-encoded as PNG like a
//   TIFF, so the page sees the size that files_info and the thumbnails show;
// - every other picture is sent as stored (a JPEG's EXIF orientation is the
//   engine's to apply).
// Any thread; blocks it for the header read (and the re-encoding).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "media/image/image_codec.h"
#include "media/media_response.h"

namespace hmr::media {

enum class WholeImageForm {
  kAsStored,
  kUpright,  // decoded, turned upright and sent as PNG
};

// The form for a picture with this header, or the limit text.
Result<WholeImageForm> whole_image_form(const image::ImageHeader& header);

struct UprightPng {
  std::vector<std::uint8_t> bytes;
};
using WholeImage = std::variant<FileRegion, UprightPng>;

// Opens `path`, reads its header and gives what to send: the open file, or
// the upright PNG. Errors are the image module's texts.
Result<WholeImage> prepare_whole_image(const std::string& path);
// The same for a file opened elsewhere.
Result<WholeImage> prepare_whole_image(image::ImageReader reader);

}  // namespace hmr::media
