// The 1/8-scale DC decoder on arbitrary scan data behind real headers.
//
// The first input byte picks a header that libjpeg writes (gray, 4:4:4,
// 4:2:0 or 4:2:2, with or without restart markers, and a size); the rest
// stands in for the entropy-coded data. Where no chroma is subsampled and
// both give a picture, the decoder's must be exactly libjpeg's. (libjpeg may
// still fail on what follows the last block, which the decoder never reads.)
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <jpeglib.h>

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
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = layout.width;
  cinfo.image_height = layout.height;
  cinfo.input_components = layout.components;
  cinfo.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  if (layout.components == 3) {
    cinfo.comp_info[0].h_samp_factor = layout.luma_h;
    cinfo.comp_info[0].v_samp_factor = layout.luma_v;
  }
  cinfo.restart_interval = layout.restart_interval;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(std::size_t{layout.width} * layout.components, 128);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes jpeg(buffer, buffer + size);
  std::free(buffer);
  for (std::size_t i = 2; i + 3 < jpeg.size();) {
    const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (jpeg[i + 1] == 0xDA) return Bytes(jpeg.begin(), jpeg.begin() + i + 2 + length);
    i += 2 + length;
  }
  std::abort();
}

struct QuietError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

std::optional<Bytes> libjpeg_eighth(const Bytes& jpeg) {
  auto cinfo = std::make_unique<jpeg_decompress_struct>();
  QuietError error;
  cinfo->err = jpeg_std_error(&error.pub);
  error.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<QuietError*>(c->err)->jump, 1);
  };
  error.pub.output_message = [](j_common_ptr) {};
  auto pixels = std::make_unique<Bytes>();
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(cinfo.get());
    return std::nullopt;
  }
  jpeg_create_decompress(cinfo.get());
  jpeg_mem_src(cinfo.get(), jpeg.data(), jpeg.size());
  jpeg_read_header(cinfo.get(), TRUE);
  cinfo->out_color_space = cinfo->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  cinfo->scale_num = 1;
  cinfo->scale_denom = 8;
  jpeg_start_decompress(cinfo.get());
  const std::size_t stride = std::size_t{cinfo->output_width} * cinfo->output_components;
  pixels->resize(stride * cinfo->output_height);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels->data() + stride * cinfo->output_scanline;
    jpeg_read_scanlines(cinfo.get(), &row, 1);
  }
  jpeg_finish_decompress(cinfo.get());
  jpeg_destroy_decompress(cinfo.get());
  return std::move(*pixels);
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
    std::optional<Bytes> reference = libjpeg_eighth(jpeg);
    if (reference && *reference != fast->pixels) {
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
