// Whole JPEG files through the reduced pictures' path (decoded at 1/1, 1/2,
// 1/4 or 1/8 and shrunk in strips as the rows arrive), held to the codec's
// decode at the smallest DCT scale that covers the same size:
// - one gives a picture exactly when the other does (their own limits aside);
// - the picture is the size asked for, in the layout decode_jpeg gives.
// - what it holds never passes what it asked for before decoding (counted
//   through the sanitizer's allocation hooks);
// The size asked for comes from the last two bytes, within the frame's (any
// shape: one row, one column, the whole frame).
#include <sanitizer/allocator_interface.h>

#include <algorithm>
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

// The bytes this thread holds while `counting`, and the most it held.
thread_local bool counting = false;
thread_local std::int64_t held = 0;
thread_local std::int64_t peak_held = 0;

void on_malloc(const volatile void*, std::size_t size) {
  if (!counting) return;
  held += static_cast<std::int64_t>(size);
  peak_held = std::max(peak_held, held);
}

void on_free(const volatile void* block) {
  if (!counting || block == nullptr) return;
  held -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(block)));
}

const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);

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
  std::uint64_t asked = 0;
  const auto turn = static_cast<image::Orientation>(1 + (data[size - 1] ^ data[size - 2]) % 8);
  held = 0;
  peak_held = 0;
  counting = hooks_installed != 0;
  hmr::Result<image::detail::FittedJpeg> fitted = image::detail::decode_jpeg_fitted(
      fitted_input, target, turn, [&asked](std::uint64_t bytes) {
        asked = bytes;
        return hmr::ok_status();
      });
  counting = false;
  if (hooks_installed && asked != 0 && static_cast<std::uint64_t>(peak_held) > asked) {
    disagree(jpeg, "it held more than it asked for");
  }
  image::MemoryInput codec_input(jpeg);
  const hmr::Result<image::Image> codec = image::detail::decode_jpeg(codec_input, target);
  if (!fitted && over_a_limit(fitted.error())) return 0;
  if (!codec && over_a_limit(codec.error())) return 0;
  if (static_cast<bool>(fitted) != static_cast<bool>(codec)) {
    disagree(jpeg, fitted ? "a picture of a file decode_jpeg refuses" : "refused, unlike decode_jpeg");
  }
  if (!fitted) return 0;
  const image::Image& picture = fitted->picture;
  const bool swap = image::swaps_axes(turn);
  if (picture.width != (swap ? target.height : target.width) ||
      picture.height != (swap ? target.width : target.height)) {
    disagree(jpeg, "the picture is not the size asked for");
  }
  if (picture.layout != codec->layout ||
      picture.pixels.size() != std::size_t{target.width} * target.height *
                                   static_cast<std::size_t>(image::bytes_per_pixel(codec->layout))) {
    disagree(jpeg, "the picture's layout is not decode_jpeg's");
  }
  return 0;
}
