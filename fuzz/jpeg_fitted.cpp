// Whole JPEG files through the reduced pictures' path (decoded at 1/1, 1/2,
// 1/4 or 1/8 and shrunk in strips as the rows arrive), held to the codec's
// decode at the smallest DCT scale that covers the same size:
// - one gives a picture exactly when the other does (their own limits aside);
// - the picture is the size asked for, in the layout decode_jpeg gives.
// The size asked for comes from the last two bytes, within the frame's (any
// shape: one row, one column, the whole frame).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "media/image/byte_input.h"
#include "media/image/codec_internal.h"

namespace {

// The largest frame decoded: past it libjpeg's own work on a few bytes of
// data takes long, for nothing the path adds.
constexpr std::uint64_t kLargestPixels = 2048 * 2048;

[[noreturn]] void disagree(std::span<const std::uint8_t> jpeg, const char* what) {
  if (FILE* out = std::fopen("jpeg-fitted-disagreement.jpg", "wb")) {
    std::fwrite(jpeg.data(), 1, jpeg.size(), out);
    std::fclose(out);
  }
  std::fprintf(stderr, "JPEG shrunk while decoding: %s (jpeg-fitted-disagreement.jpg)\n", what);
  std::abort();
}

bool over_a_limit(const std::string& text) {
  return text.find("too large") != std::string::npos || text.ends_with(" scans");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace image = hmr::media::image;
  if (size < 2) return 0;
  const std::span<const std::uint8_t> jpeg(data, size);
  const hmr::Result<image::ImageHeader> header = image::read_image_header(jpeg, std::nullopt);
  if (!header || header->format != image::ImageFormat::kJpeg || header->width == 0 ||
      header->height == 0 || std::uint64_t{header->width} * header->height > kLargestPixels) {
    return 0;
  }
  const image::Size target{1 + data[size - 1] * 37u % header->width,
                           1 + data[size - 2] * 37u % header->height};
  image::MemoryInput fitted_input(jpeg);
  const hmr::Result<image::detail::FittedJpeg> fitted =
      image::detail::decode_jpeg_fitted(fitted_input, target);
  image::MemoryInput codec_input(jpeg);
  const hmr::Result<image::Image> codec = image::detail::decode_jpeg(codec_input, target);
  if (!fitted && over_a_limit(fitted.error())) return 0;
  if (!codec && over_a_limit(codec.error())) return 0;
  if (static_cast<bool>(fitted) != static_cast<bool>(codec)) {
    disagree(jpeg, fitted ? "a picture of a file decode_jpeg refuses" : "refused, unlike decode_jpeg");
  }
  if (!fitted) return 0;
  const image::Image& picture = fitted->picture;
  if (picture.width != target.width || picture.height != target.height) {
    disagree(jpeg, "the picture is not the size asked for");
  }
  if (picture.layout != codec->layout ||
      picture.pixels.size() != std::size_t{target.width} * target.height *
                                   static_cast<std::size_t>(image::bytes_per_pixel(codec->layout))) {
    disagree(jpeg, "the picture's layout is not decode_jpeg's");
  }
  return 0;
}
