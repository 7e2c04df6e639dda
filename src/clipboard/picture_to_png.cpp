/*
 * Converts picture bytes to PNG in two codec steps, decode then encode, with the MIME type mapped
 * to a format for the decoder. An error from either step is passed on as it is. PNG input takes
 * the same route, so it is encoded anew, not passed through.
 */
#include "clipboard/picture_to_png.h"

#include <cstdint>
#include <span>

namespace hmr::clipboard {

std::optional<image::ImageFormat> format_of_picture_target(std::string_view mime_type) {
  using image::ImageFormat;
  // The comparison is exact, so "image/PNG" or a type with parameters gives nullopt.
  if (mime_type == "image/bmp" || mime_type == "image/x-bmp" || mime_type == "image/x-MS-bmp") {
    return ImageFormat::kBmp;
  }
  if (mime_type == "image/jpeg") return ImageFormat::kJpeg;
  if (mime_type == "image/gif") return ImageFormat::kGif;
  if (mime_type == "image/tiff") return ImageFormat::kTiff;
  if (mime_type == "image/png") return ImageFormat::kPng;
  return std::nullopt;
}

Result<std::string> picture_to_png(std::string_view bytes, std::string_view mime_type) {
  std::optional<image::ImageFormat> format = format_of_picture_target(mime_type);
  std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size());
  // Without a known format the codec goes by the signature alone.
  Result<image::Image> picture = image::decode_image(data, format);
  if (!picture) return std::move(picture).take_error();
  Result<std::vector<std::uint8_t>> png = image::encode_png(*picture);
  if (!png) return std::move(png).take_error();
  return std::string(png->begin(), png->end());
}

}  // namespace hmr::clipboard
