// The image module on arbitrary bytes, headers and pixel data alike: the
// header reader (sniffing, dimensions, EXIF orientation), then the decoder and
// the thumbnail path, by the signature and with every decodable format forced.
// Pictures are kept small so that the fuzzer spends its time on structure
// rather than on huge allocations.
#include <cstddef>
#include <cstdint>

#include "media/image/image_codec.h"

namespace {

using hmr::image::ImageFormat;

constexpr std::uint64_t kMaxPixels = 1u << 16;

void check_picture(const hmr::Result<hmr::image::Image>& picture) {
  if (!picture) return;
  const std::size_t expected = std::size_t{picture->width} * picture->height *
                               hmr::image::bytes_per_pixel(picture->layout);
  if (picture->width == 0 || picture->height == 0 || picture->pixels.size() != expected) {
    __builtin_trap();
  }
}

void exercise(std::span<const std::uint8_t> bytes, std::optional<ImageFormat> format,
              std::uint32_t box) {
  auto header = hmr::image::read_image_header(bytes, format);
  if (!header) return;
  if (std::uint64_t{header->width} * header->height > kMaxPixels) return;
  check_picture(hmr::image::decode_image(bytes, format));
  // JPEG thumbnails take the DC decoder, which has a fuzzer of its own.
  if (header->format != ImageFormat::kJpeg && !format) {
    auto thumbnail = hmr::image::make_bytes_thumbnail(bytes, box);
    if (thumbnail && thumbnail->bytes.empty()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  exercise(bytes, std::nullopt, 16 + size % 64);
  if (size > 0) {
    static constexpr ImageFormat kFormats[] = {ImageFormat::kPng, ImageFormat::kJpeg,
                                               ImageFormat::kGif, ImageFormat::kTiff,
                                               ImageFormat::kBmp};
    exercise(bytes.subspan(1), kFormats[data[0] % 5], 16);
  }
  return 0;
}
