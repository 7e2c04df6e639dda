// The 1/8-scale DC decoder on arbitrary scan data behind real headers.
//
// The first input byte picks a header that libjpeg writes (gray, 4:4:4,
// 4:2:0 or 4:2:2, with or without restart markers, and a size); the rest
// stands in for the entropy-coded data. Where no chroma is subsampled and
// both give a picture, the decoder's must be exactly libjpeg's. (libjpeg may
// still fail on what follows the last block, which the decoder never reads.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "libjpeg_reference.h"
#include "media/image/byte_input.h"
#include "media/image/codec_internal.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Layout {
  int components;
  int luma_h;
  int luma_v;
  unsigned restart_interval;
  unsigned width;
  unsigned height;
};

constexpr Layout kLayouts[] = {
    {1, 1, 1, 0, 40, 24}, {1, 1, 1, 2, 17, 9},   {3, 1, 1, 0, 24, 16}, {3, 1, 1, 1, 33, 8},
    {3, 2, 2, 0, 48, 32}, {3, 2, 2, 1, 35, 19},  {3, 2, 1, 3, 40, 8},  {3, 1, 2, 0, 8, 40},
};

// Everything libjpeg writes before the scan data of a small picture.
Bytes header_for(const Layout& layout) {
  hmr::image::testing::JpegWriteOptions options;
  options.luma_h = layout.luma_h;
  options.luma_v = layout.luma_v;
  options.restart_interval = layout.restart_interval;
  const Bytes samples(std::size_t{layout.width} * layout.height * layout.components, 128);
  const Bytes jpeg = hmr::image::testing::libjpeg_encode(layout.width, layout.height,
                                                         layout.components, samples, options);
  const auto scan = static_cast<std::ptrdiff_t>(hmr::image::testing::scan_data_offset(jpeg));
  return Bytes(jpeg.begin(), jpeg.begin() + scan);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::size_t kCount = sizeof kLayouts / sizeof kLayouts[0];
  static const std::vector<Bytes> headers = [] {
    std::vector<Bytes> all;
    for (const Layout& layout : kLayouts) all.push_back(header_for(layout));
    return all;
  }();
  const std::size_t pick = data[0] % kCount;
  Bytes jpeg = headers[pick];
  jpeg.insert(jpeg.end(), data + 1, data + size);
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);

  hmr::image::MemoryInput input(jpeg);
  std::optional<hmr::image::Image> fast = hmr::image::detail::decode_jpeg_dc_scaled(input, {1, 1});
  const Layout& layout = kLayouts[pick];
  const bool exact = layout.components == 1 || (layout.luma_h == 1 && layout.luma_v == 1);
  if (fast && exact) {
    std::optional<hmr::image::Image> reference = hmr::image::testing::libjpeg_eighth(jpeg);
    if (reference && reference->pixels != fast->pixels) {
      // Kept for a look with other tools.
      if (FILE* out = std::fopen("dc-scan-disagreement.jpg", "wb")) {
        std::fwrite(jpeg.data(), 1, jpeg.size(), out);
        std::fclose(out);
      }
      std::fprintf(stderr, "the DC decoder and libjpeg disagree (dc-scan-disagreement.jpg)\n");
      std::abort();
    }
  }
  return 0;
}
