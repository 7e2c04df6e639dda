// The image module on arbitrary bytes, headers and pixel data alike: the
// header reader (sniffing, dimensions, EXIF orientation), then the decoder and
// the thumbnail path, by the signature and with every decodable format forced.
// Whole pictures are sent to the page or refused by their header alone, so for
// small pictures the header must also agree with the decoder: a header within
// the limit names the layout the decoder gives, and one over the limit fails
// decoding (with the same text, but for TIFF). Pictures are kept small so that
// the fuzzer spends its time on structure rather than on huge allocations.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/image/image_codec.h"

namespace {

using hmr::media::image::ImageFormat;
using hmr::media::image::PixelLayout;

constexpr std::uint64_t kMaxPixels = 1u << 16;

void check_picture(const hmr::Result<hmr::media::image::Image>& picture) {
  if (!picture) return;
  const std::size_t expected = std::size_t{picture->width} * picture->height *
                               hmr::media::image::bytes_per_pixel(picture->layout);
  if (picture->width == 0 || picture->height == 0 || picture->pixels.size() != expected) {
    __builtin_trap();
  }
}

void exercise(std::span<const std::uint8_t> bytes, std::optional<ImageFormat> format,
              std::uint32_t box) {
  auto header = hmr::media::image::read_image_header(bytes, format);
  if (!header) return;
  const hmr::Status limit = hmr::media::image::check_decode_limit(*header);
  if (limit.ok() && std::uint64_t{header->width} * header->height > kMaxPixels) return;
  auto decoded = hmr::media::image::decode_image(bytes, format);
  if (!limit.ok()) {
    // TIFF's RGBA reader may refuse the file for another reason first.
    if (decoded) std::abort();
    if (header->format != ImageFormat::kTiff && decoded.error() != limit.error()) std::abort();
    return;
  }
  check_picture(decoded);
  if (decoded) {
    // TIFF's RGBA reader fills a 32-bit raster and drops alpha the file does not declare.
    const bool rgba_reader = header->format == ImageFormat::kTiff &&
                             header->layout == PixelLayout::kRgba8 &&
                             decoded->layout == PixelLayout::kRgb8;
    if (decoded->layout != header->layout && !rgba_reader) std::abort();
  }
  // JPEG thumbnails take the DC decoder, which has a fuzzer of its own.
  if (header->format != ImageFormat::kJpeg && !format) {
    auto thumbnail = hmr::media::image::make_bytes_thumbnail(bytes, box);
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
