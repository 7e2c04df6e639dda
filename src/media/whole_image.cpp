#include "media/whole_image.h"

#include <sys/stat.h>

#include <utility>

#include "base/os_error.h"

namespace hmr::media {

Result<WholeImageForm> whole_image_form(const image::ImageHeader& header) {
  Status limit = image::check_decode_limit(header);
  if (!limit) return std::move(limit).take_error();
  const bool turned = header.orientation && *header.orientation != image::Orientation::kNormal;
  if (header.format == image::ImageFormat::kPng && turned) return WholeImageForm::kUpright;
  return WholeImageForm::kAsStored;
}

Result<WholeImage> prepare_whole_image(const std::string& path) {
  Result<image::ImageReader> reader = image::open_image_reader(path);
  if (!reader) return std::move(reader).take_error();
  return prepare_whole_image(std::move(reader).value());
}

Result<WholeImage> prepare_whole_image(image::ImageReader opened) {
  image::ImageReader* reader = &opened;
  Result<image::ImageHeader> header = reader->read_header();
  if (!header) return std::move(header).take_error();
  Result<WholeImageForm> form = whole_image_form(*header);
  if (!form) return std::move(form).take_error();

  if (*form == WholeImageForm::kUpright) {
    // The same open file, so the picture judged is the picture decoded.
    Result<image::Image> stored = reader->decode();
    if (!stored) return std::move(stored).take_error();
    image::Image upright = image::apply_orientation(std::move(stored).value(), *header->orientation);
    Result<std::vector<std::uint8_t>> png = image::encode_png(upright);
    if (!png) return std::move(png).take_error();
    return WholeImage{UprightPng{std::move(png).value()}};
  }

  struct stat status {};
  if (::fstat(reader->fd(), &status) != 0) return last_os_error();
  const auto length = static_cast<std::uint64_t>(status.st_size);
  return WholeImage{FileRegion{std::move(*reader).release_fd(), 0, length}};
}

}  // namespace hmr::media
