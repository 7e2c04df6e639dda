// Our own BMP decoder on arbitrary bytes: headers, palettes, bit fields and
// RLE runs must stay inside their buffers. Pictures are kept small so that the
// fuzzer spends its time on structure rather than on huge allocations.
#include <cstddef>
#include <cstdint>

#include "media/image/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto header = hmr::image::read_image_header(bytes, hmr::image::ImageFormat::kBmp);
  if (header && std::uint64_t{header->width} * header->height > (1u << 22)) return 0;
  auto picture = hmr::image::decode_image(bytes, hmr::image::ImageFormat::kBmp);
  if (picture) {
    const std::size_t expected = std::size_t{picture->width} * picture->height *
                                 hmr::image::bytes_per_pixel(picture->layout);
    if (picture->pixels.size() != expected) __builtin_trap();
  }
  return 0;
}
