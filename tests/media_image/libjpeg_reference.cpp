/*
 * Encodes raw samples into JPEGs in memory and decodes JPEGs at one-eighth scale, both by calling
 * libjpeg directly. The Image overload of the encoder checks the layout and passes on to the
 * sample-based one. The two directions treat a libjpeg error differently: encoding keeps the
 * standard error handler, which ends the process, while decoding jumps back out and returns
 * nullopt. Both follow libjpeg's fixed call order, with settings made between the defaults or
 * header and the start call.
 */
#include "libjpeg_reference.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace hmr::image::testing {

std::vector<std::uint8_t> libjpeg_encode(std::uint32_t width, std::uint32_t height,
                                         int components, std::span<const std::uint8_t> samples,
                                         const JpegWriteOptions& options) {
  const std::size_t stride = std::size_t{width} * components;
  // Rows are later addressed by stride alone, so the size must match exactly: 3x2 RGB has a stride
  // of 9 and needs 18 samples.
  if (samples.size() != stride * height) throw std::invalid_argument("sample count");
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  // A null buffer of size 0 makes libjpeg allocate and grow the output with malloc, and the caller
  // has to free it.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Needs in_color_space already set, and overwrites the other settings, so each option has to be
  // applied after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (components == 3) {
    cinfo.comp_info[0].h_samp_factor = options.luma_h;
    cinfo.comp_info[0].v_samp_factor = options.luma_v;
  }
  cinfo.restart_interval = options.restart_interval;
  cinfo.optimize_coding = options.optimize_coding ? TRUE : FALSE;
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer pointer and size are final only after jpeg_finish_compress, and destroying the
  // compressor does not free the buffer.
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<std::uint8_t> libjpeg_encode(const Image& picture, const JpegWriteOptions& options) {
  if (picture.layout != PixelLayout::kL8 && picture.layout != PixelLayout::kRgb8) {
    throw std::invalid_argument("kL8 or kRgb8");
  }
  return libjpeg_encode(picture.width, picture.height, channel_count(picture.layout),
                        picture.pixels, options);
}

std::size_t scan_data_offset(std::span<const std::uint8_t> jpeg) {
  // Starts behind the two-byte SOI. A segment's length counts its own two bytes but not the
  // marker, so an APP0 of length 16 at offset 2 leads to the next marker at 20.
  for (std::size_t i = 2; i + 3 < jpeg.size();) {
    const std::size_t length = (std::size_t{jpeg[i + 2]} << 8) | jpeg[i + 3];
    if (jpeg[i + 1] == 0xDA) return std::min(i + 2 + length, jpeg.size());
    i += 2 + length;
  }
  return jpeg.size();
}

namespace {

struct QuietError {
  // Must stay the first member: error_exit casts the jpeg_error_mgr pointer back to QuietError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

}  // namespace

std::optional<Image> libjpeg_eighth(std::span<const std::uint8_t> jpeg) {
  // Everything the jump may cross lives on the heap, owned from outside it.
  auto cinfo = std::make_unique<jpeg_decompress_struct>();
  auto picture = std::make_unique<Image>();
  QuietError error;
  cinfo->err = jpeg_std_error(&error.pub);
  error.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<QuietError*>(c->err)->jump, 1);
  };
  error.pub.output_message = [](j_common_ptr) {};
  // Set before the first decompressor call, because error_exit must not return and needs a valid
  // place to jump to.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(cinfo.get());
    return std::nullopt;
  }
  jpeg_create_decompress(cinfo.get());
  jpeg_mem_src(cinfo.get(), jpeg.data(), jpeg.size());
  jpeg_read_header(cinfo.get(), TRUE);
  const bool gray = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  cinfo->out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  cinfo->scale_num = 1;
  cinfo->scale_denom = 8;
  jpeg_start_decompress(cinfo.get());
  // The output size is known only after the start call; libjpeg rounds up, so a width of 17 gives
  // 3.
  picture->width = cinfo->output_width;
  picture->height = cinfo->output_height;
  picture->layout = gray ? PixelLayout::kL8 : PixelLayout::kRgb8;
  const std::size_t stride = std::size_t{picture->width} * (gray ? 1 : 3);
  picture->pixels.resize(stride * picture->height);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = picture->pixels.data() + stride * cinfo->output_scanline;
    jpeg_read_scanlines(cinfo.get(), &row, 1);
  }
  jpeg_finish_decompress(cinfo.get());
  jpeg_destroy_decompress(cinfo.get());
  return std::move(*picture);
}

}  // namespace hmr::image::testing
