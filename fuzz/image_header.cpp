// The image header reader (sniffing, dimensions, EXIF orientation) on
// arbitrary bytes: by the signature, and with every decodable format forced.
#include <cstddef>
#include <cstdint>

#include "media/image/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hmr::image::ImageFormat;
  std::span<const std::uint8_t> bytes(data, size);
  (void)hmr::image::read_image_header(bytes, std::nullopt);
  if (size > 0) {
    static constexpr ImageFormat kFormats[] = {ImageFormat::kPng, ImageFormat::kJpeg,
                                               ImageFormat::kGif, ImageFormat::kTiff,
                                               ImageFormat::kBmp};
    (void)hmr::image::read_image_header(bytes.subspan(1), kFormats[data[0] % 5]);
  }
  return 0;
}
