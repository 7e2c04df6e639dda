#include "clipboard/picture_to_png.h"

#include <cstdint>
#include <span>

#include "commands/command_call.h"
#include "media/decoding/decoding_jobs.h"

namespace hmr::clipboard {

std::optional<media::image::ImageFormat> format_of_picture_target(std::string_view mime_type) {
  using media::image::ImageFormat;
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
  std::optional<media::image::ImageFormat> format = format_of_picture_target(mime_type);
  std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     bytes.size());
  // Decoded in a decoding worker; without a known format it goes by the
  // signature alone.
  Result<std::string> png =
      media::decoding::picture_to_png(media::decoding::DECODER_POOL(), data, format);
  // An unexpected end of the decoding (a fault, a lost worker) fails the
  // import as a failed task does.
  if (!png && png.error() == media::decoding::kImageUnreadableText) {
    return Error{commands::kFailedTaskText};
  }
  return png;
}

}  // namespace hmr::clipboard
