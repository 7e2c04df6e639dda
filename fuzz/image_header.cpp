// The image header reader (sniffing, dimensions, EXIF orientation) on
// arbitrary bytes: by the signature, and with every decodable format forced.
// Whole pictures are sent to the page or refused by their header alone, so
// for small pictures the header must also agree with the decoder: a header
// within the limit names the layout the decoder gives, and one over the limit
// fails decoding (with the same text, but for TIFF).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/image/image_codec.h"

namespace {

using hmr::image::ImageFormat;
using hmr::image::PixelLayout;

// Decoding costs time in proportion to the picture; past this the fuzzer
// would mostly measure memset.
constexpr std::uint64_t kDecodeCheckPixels = 1 << 20;

void check_against_decoder(std::span<const std::uint8_t> bytes, std::optional<ImageFormat> format) {
  auto header = hmr::image::read_image_header(bytes, format);
  if (!header) return;
  const hmr::Status limit = hmr::image::check_decode_limit(*header);
  if (limit.ok() && std::uint64_t{header->width} * header->height > kDecodeCheckPixels) return;
  auto decoded = hmr::image::decode_image(bytes, format);
  if (!limit.ok()) {
    // TIFF's RGBA reader may refuse the file for another reason first.
    if (decoded) std::abort();
    if (header->format != ImageFormat::kTiff && decoded.error() != limit.error()) std::abort();
    return;
  }
  if (!decoded) return;  // pixel data past the header may be damaged
  // TIFF's RGBA reader fills a 32-bit raster and drops alpha the file does not declare.
  const bool rgba_reader = header->format == ImageFormat::kTiff &&
                           header->layout == PixelLayout::kRgba8 &&
                           decoded->layout == PixelLayout::kRgb8;
  if (decoded->layout != header->layout && !rgba_reader) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  check_against_decoder(bytes, std::nullopt);
  if (size > 0) {
    static constexpr ImageFormat kFormats[] = {ImageFormat::kPng, ImageFormat::kJpeg,
                                               ImageFormat::kGif, ImageFormat::kTiff,
                                               ImageFormat::kBmp};
    check_against_decoder(bytes.subspan(1), kFormats[data[0] % 5]);
  }
  return 0;
}
