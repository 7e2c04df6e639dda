#include "media/screen_image.h"

#include <utility>

namespace hmr::media {

Result<ScreenImageForm> screen_image_form(const image::ImageHeader& header, std::uint32_t box) {
  Status limit = image::check_decode_limit(header);
  if (!limit) return std::move(limit).take_error();
  if (header.format == image::ImageFormat::kGif || header.animated) return ScreenImageForm::kWhole;
  const bool fits = header.oriented_width() <= box && header.oriented_height() <= box;
  return fits ? ScreenImageForm::kWhole : ScreenImageForm::kReduced;
}

Result<ScreenImageForm> screen_image_form(const std::string& path, std::uint32_t box) {
  Result<image::ImageReader> reader = image::open_image_reader(path);
  if (!reader) return std::move(reader).take_error();
  Result<image::ImageHeader> header = reader->read_header();
  if (!header) return std::move(header).take_error();
  return screen_image_form(*header, box);
}

}  // namespace hmr::media
