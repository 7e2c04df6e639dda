/*
 * Maps the image format sniffed from a picture's first bytes to a static MIME string, which the
 * caller must not free.
 */
#include "media/cover_mime.h"

#include <optional>

#include "media/image/image_codec.h"

namespace hmr::media {

const char* cover_mime_type(std::span<const std::uint8_t> head) {
  const std::optional<image::ImageFormat> format = image::sniff_format(head);
  if (!format) return "application/octet-stream";
  switch (*format) {
    case image::ImageFormat::kPng: return "image/png";
    case image::ImageFormat::kJpeg: return "image/jpeg";
    case image::ImageFormat::kGif: return "image/gif";
    case image::ImageFormat::kBmp: return "image/bmp";
    // A format that is recognised but not listed above is served as plain bytes.
    default: return "application/octet-stream";
  }
}

}  // namespace hmr::media
