/*
 * Chooses from the header alone between a whole and a reduced picture, with the decode limit
 * checked first.
 */
#include "media/screen_image.h"

#include <utility>

namespace hmr::media {

Result<ScreenImageForm> screen_image_form(const image::ImageHeader& header, std::uint32_t box) {
  Status limit = image::check_decode_limit(header);
  if (!limit) return std::move(limit).take_error();
  if (header.format == image::ImageFormat::kGif || header.animated) return ScreenImageForm::kWhole;
  // For box 1920, 1920 x 1080 stays whole; 1921 x 1080 is reduced.
  const bool fits = header.oriented_width() <= box && header.oriented_height() <= box;
  return fits ? ScreenImageForm::kWhole : ScreenImageForm::kReduced;
}

}  // namespace hmr::media
