/*
 * Makes JPEG test data with libjpeg, cuts files at scan boundaries by walking their markers, and
 * decodes at one eighth scale in two ways: through libjpeg's scaled decompressor, and from the DC
 * coefficients with the arithmetic written out here. The decoding functions share QuietError: a
 * fatal libjpeg error jumps back to the setjmp of the function that made the call, which destroys
 * the decompressor and returns nullopt. Whatever such a function still needs after the jump must
 * therefore be created before its setjmp.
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
#include <jerror.h>

namespace hmr::media::image::testing {

// Takes interleaved samples, row after row without padding. The error manager is libjpeg's
// default, which exits the process on a fatal error, so options and scans must be ones that
// libjpeg accepts.
std::vector<std::uint8_t> libjpeg_encode(std::uint32_t width, std::uint32_t height,
                                         int components, std::span<const std::uint8_t> samples,
                                         const JpegWriteOptions& options,
                                         const std::vector<JpegScan>& scans) {
  const std::size_t stride = std::size_t{width} * components;
  if (samples.size() != stride * height) throw std::invalid_argument("sample count");
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows. buffer and size are final only
  // after jpeg_finish_compress, and the caller releases the buffer with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Needs in_color_space, from which it picks the file's colour space. It also resets sampling,
  // coding and scan settings, so the options have to be applied after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (components == 3) {
    cinfo.comp_info[0].h_samp_factor = options.luma_h;
    cinfo.comp_info[0].v_samp_factor = options.luma_v;
    for (int c = 1; c < 3; ++c) {
      cinfo.comp_info[c].h_samp_factor = options.chroma_h;
      cinfo.comp_info[c].v_samp_factor = options.chroma_v;
    }
  }
  cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
  cinfo.restart_interval = options.restart_interval;
  cinfo.optimize_coding = options.optimize_coding ? TRUE : FALSE;
  if (options.progressive) jpeg_simple_progression(&cinfo);
  // cinfo.scan_info points into this vector, so it must stay alive and unchanged until compression
  // finishes. A non-empty script replaces the one set by jpeg_simple_progression.
  std::vector<jpeg_scan_info> script;
  for (const JpegScan& scan : scans) {
    jpeg_scan_info info{};
    info.comps_in_scan = scan.components;
    // A scan covers the first scan.components components, in order; a scan of chroma alone cannot
    // be expressed.
    for (int c = 0; c < scan.components; ++c) info.component_index[c] = c;
    info.Ss = scan.ss;
    info.Se = scan.se;
    info.Ah = scan.ah;
    info.Al = scan.al;
    script.push_back(info);
  }
  if (!script.empty()) {
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, but the compressor only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

std::vector<std::uint8_t> libjpeg_encode(const Image& picture, const JpegWriteOptions& options,
                                         const std::vector<JpegScan>& scans) {
  if (picture.layout != PixelLayout::kL8 && picture.layout != PixelLayout::kRgb8) {
    throw std::invalid_argument("kL8 or kRgb8");
  }
  return libjpeg_encode(picture.width, picture.height, channel_count(picture.layout),
                        picture.pixels, options, scans);
}

// Returns the offset just after the first SOS header, where entropy-coded data begins, or the file
// size if there is no SOS. The walk starts at 2 to step over SOI.
std::size_t scan_data_offset(std::span<const std::uint8_t> jpeg) {
  std::size_t i = 2;
  while (i < jpeg.size()) {
    // As libjpeg looks for the next marker: stray bytes, then fill bytes.
    while (i < jpeg.size() && jpeg[i] != 0xFF) ++i;
    while (i < jpeg.size() && jpeg[i] == 0xFF) ++i;
    // The marker byte and both length bytes must be present before they are read.
    if (i + 2 >= jpeg.size()) break;
    const std::uint8_t marker = jpeg[i++];
    // These codes have no length field: a stuffed zero, TEM, the restart markers and SOI. Reading
    // a length after them would skip over real segments.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    // The length counts its own two bytes but not the marker: 00 0C means that the segment ends 12
    // bytes after i. The min below covers a header cut off by the end of the file.
    const std::size_t length = (std::size_t{jpeg[i]} << 8) | jpeg[i + 1];
    if (marker == 0xDA) return std::min(i + length, jpeg.size());
    i += length;
  }
  return jpeg.size();
}

// Keeps everything through the first scan's data and closes it with an EOI marker. Without an SOS
// the whole input is kept and EOI is still added.
std::vector<std::uint8_t> up_to_first_scan_end(std::span<const std::uint8_t> jpeg) {
  const std::size_t start = scan_data_offset(jpeg);
  std::size_t end = start;
  while (end < jpeg.size()) {
    if (jpeg[end] != 0xFF) {
      ++end;
      continue;
    }
    std::size_t next = end + 1;
    while (next < jpeg.size() && jpeg[next] == 0xFF) ++next;
    if (next >= jpeg.size()) break;
    // FF 00 is a data byte FF, and D0 to D7 are restart markers inside the scan; another code ends
    // it. end still points at the first FF of the run, so in 12 FF 00 34 FF C4 the cut comes after
    // 34, and fill bytes are dropped too.
    if (jpeg[next] != 0x00 && (jpeg[next] < 0xD0 || jpeg[next] > 0xD7)) break;
    end = next + 1;
  }
  std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
  cut.push_back(0xFF);
  cut.push_back(0xD9);
  return cut;
}

namespace {

// pub must stay the first member: libjpeg hands back a pointer to it, which the callbacks cast to
// QuietError.
struct QuietError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool inconsistent_progression = false;
};

}  // namespace

std::optional<Image> libjpeg_eighth(std::span<const std::uint8_t> jpeg, std::string* failure,
                                    bool* inconsistent_progression) {
  // Everything the jump may cross lives on the heap, owned from outside it.
  auto cinfo = std::make_unique<jpeg_decompress_struct>();
  auto picture = std::make_unique<Image>();
  QuietError error;
  cinfo->err = jpeg_std_error(&error.pub);
  // libjpeg requires that error_exit does not return. The text is formatted before the jump, while
  // the error's parameters are still in cinfo.
  error.pub.error_exit = [](j_common_ptr c) {
    auto* quiet = reinterpret_cast<QuietError*>(c->err);
    (*c->err->format_message)(c, quiet->message);
    std::longjmp(quiet->jump, 1);
  };
  error.pub.output_message = [](j_common_ptr) {};
  // Negative levels are warnings, after which libjpeg carries on decoding. Only the progression
  // warning is recorded; the rest are dropped.
  error.pub.emit_message = [](j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code == JWRN_BOGUS_PROGRESSION) {
      reinterpret_cast<QuietError*>(c->err)->inconsistent_progression = true;
    }
  };
  // Has to come before the first libjpeg call that can fail. It returns 0 here, and 1 when
  // error_exit jumps back.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(cinfo.get());
    if (failure) *failure = error.message;
    if (inconsistent_progression) *inconsistent_progression = error.inconsistent_progression;
    return std::nullopt;
  }
  jpeg_create_decompress(cinfo.get());
  jpeg_mem_src(cinfo.get(), jpeg.data(), jpeg.size());
  jpeg_read_header(cinfo.get(), TRUE);
  const bool gray = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  // libjpeg has no conversion from CMYK or YCCK to RGB, so such a file fails in
  // jpeg_start_decompress and ends as nullopt.
  cinfo->out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  cinfo->scale_num = 1;
  cinfo->scale_denom = 8;
  // Computes the output size from the scale, rounding up: a width of 17 gives 3. The picture can
  // be sized only after this call.
  jpeg_start_decompress(cinfo.get());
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
  if (inconsistent_progression) *inconsistent_progression = error.inconsistent_progression;
  return std::move(*picture);
}

// Counts scans without producing pixels. Counting ends once the number passes stop_after: with 50
// scans and a limit of 10 the result is 11, which tells the caller that the limit was exceeded.
std::optional<int> libjpeg_scan_count(std::span<const std::uint8_t> jpeg, int stop_after) {
  auto cinfo = std::make_unique<jpeg_decompress_struct>();
  QuietError error;
  cinfo->err = jpeg_std_error(&error.pub);
  error.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<QuietError*>(c->err)->jump, 1);
  };
  error.pub.output_message = [](j_common_ptr) {};
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(cinfo.get());
    return std::nullopt;
  }
  jpeg_create_decompress(cinfo.get());
  // Without a backing store, libjpeg fails where the limit is passed.
  cinfo->mem->max_memory_to_use = 64L << 20;
  jpeg_mem_src(cinfo.get(), jpeg.data(), jpeg.size());
  jpeg_read_header(cinfo.get(), TRUE);
  // Must be set between the header and the start. In this mode jpeg_start_decompress returns
  // without reading all scans, so the loop below can stop early.
  cinfo->buffered_image = TRUE;
  jpeg_start_decompress(cinfo.get());
  int status = JPEG_SUSPENDED;
  do {
    status = jpeg_consume_input(cinfo.get());
  } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED &&
           cinfo->input_scan_number <= stop_after);
  const int scans = cinfo->input_scan_number;
  // Destroying is allowed at any point, whereas jpeg_finish_decompress would first read on to the
  // end of the file.
  jpeg_destroy_decompress(cinfo.get());
  return scans;
}

namespace {

// libjpeg's 1x1 inverse DCT: 16-bit coefficient and multiplier, over 8,
// through its wrapping range limit.
std::uint8_t dc_sample(JCOEF dc, UINT16 quant) {
  // Coefficient -20 with quantiser 16 gives -316 >> 3 = -40 and so sample 88. Coefficient 300
  // gives 600, which wraps to -424 and becomes 0, not 255. A quantiser above 32767 turns negative
  // in the cast.
  const int value = (dc * static_cast<std::int16_t>(quant) + 4) >> 3;
  const int wrapped = ((value & 1023) ^ 512) - 512;
  return static_cast<std::uint8_t>(std::clamp(wrapped + 128, 0, 255));
}

// One component's samples, one for each 8x8 block. The ratios say how many output pixels a sample
// spans in each direction; sample() handles only 1 and 2.
struct DcPlane {
  std::uint32_t width = 0;  // blocks of the component inside the picture
  std::uint32_t height = 0;
  unsigned ratio_h = 1;
  unsigned ratio_v = 1;
  std::vector<std::uint8_t> samples;

  int at(std::uint32_t x, std::uint32_t y) const { return samples[std::size_t{y} * width + x]; }

  // The nearer sample and the one across the output position's half.
  static std::uint32_t farther(std::uint32_t out, std::uint32_t near, std::uint32_t count) {
    // With a ratio of 2, output 5 lies in the right half of sample 2 and leans towards 3, while
    // output 4 leans towards 1. At the edges the near sample is used again.
    if (out & 1) return std::min(near + 1, count - 1);
    return near ? near - 1 : 0;
  }

  // Weights near and far samples 3 to 1 in each subsampled direction. A direction with ratio 1
  // multiplies by 4 instead, so the weights total 16 in every case.
  std::uint8_t sample(std::uint32_t x, std::uint32_t y) const {
    const std::uint32_t cx = x / ratio_h;
    const std::uint32_t cy = y / ratio_v;
    auto column = [&](std::uint32_t column_x) {
      if (ratio_v == 1) return at(column_x, cy) * 4;
      return at(column_x, cy) * 3 + at(column_x, farther(y, cy, height));
    };
    // Near 100 and far 60 in one row, with ratio_v 1: 400 * 3 + 240 = 1440, which rounds to 90.
    const int sum = ratio_h == 1 ? column(cx) * 4
                                 : column(cx) * 3 + column(farther(x, cx, width));
    return static_cast<std::uint8_t>((sum + 8) >> 4);
  }
};

std::uint8_t clamp_sample(std::int64_t value) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

}  // namespace

// Rebuilds the one-eighth picture from DC coefficients alone. It covers grayscale and
// three-component YCbCr with sampling ratios of 1 or 2, and returns nullopt for other files as
// well as on a libjpeg error.
std::optional<DcRulePicture> dc_rule_eighth(std::span<const std::uint8_t> jpeg) {
  auto cinfo = std::make_unique<jpeg_decompress_struct>();
  auto result = std::make_unique<DcRulePicture>();
  auto planes = std::make_unique<std::vector<DcPlane>>();
  QuietError error;
  cinfo->err = jpeg_std_error(&error.pub);
  error.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<QuietError*>(c->err)->jump, 1);
  };
  error.pub.output_message = [](j_common_ptr) {};
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(cinfo.get());
    return std::nullopt;
  }
  jpeg_create_decompress(cinfo.get());
  jpeg_mem_src(cinfo.get(), jpeg.data(), jpeg.size());
  jpeg_read_header(cinfo.get(), TRUE);
  const int n = cinfo->num_components;
  const bool gray = n == 1 && cinfo->jpeg_color_space == JCS_GRAYSCALE;
  const bool ycc = n == 3 && cinfo->jpeg_color_space == JCS_YCbCr;
  bool covered = gray || ycc;
  // Entropy-decodes the whole file, every scan included, but runs no inverse DCT. The arrays
  // belong to cinfo and vanish when it is destroyed.
  jvirt_barray_ptr* coefficients = covered ? jpeg_read_coefficients(cinfo.get()) : nullptr;
  if (!coefficients) covered = false;
  const std::uint32_t out_w = (cinfo->image_width + 7) / 8;
  const std::uint32_t out_h = (cinfo->image_height + 7) / 8;
  for (int c = 0; covered && c < n; ++c) {
    const jpeg_component_info& component = cinfo->comp_info[c];
    DcPlane& plane = planes->emplace_back();
    // A lone component is stored at full resolution whatever its factors.
    const int h = n == 1 ? 1 : component.h_samp_factor;
    const int v = n == 1 ? 1 : component.v_samp_factor;
    const int max_h = n == 1 ? 1 : cinfo->max_h_samp_factor;
    const int max_v = n == 1 ? 1 : cinfo->max_v_samp_factor;
    plane.ratio_h = static_cast<unsigned>(max_h / h);
    plane.ratio_v = static_cast<unsigned>(max_v / v);
    // Factors 3 against 2 leave a remainder, and 4 against 1 give a ratio of 4; sample() can
    // handle neither.
    if (max_h % h || max_v % v || plane.ratio_h > 2 || plane.ratio_v > 2) {
      covered = false;
      break;
    }
    result->upsampled = result->upsampled || plane.ratio_h > 1 || plane.ratio_v > 1;
    plane.width = component.width_in_blocks;
    plane.height = component.height_in_blocks;
    plane.samples.resize(std::size_t{plane.width} * plane.height);
    // This is the table libjpeg saved when the component's first scan began, so a later
    // redefinition of the same slot does not change it.
    const UINT16 quant = component.quant_table->quantval[0];
    for (std::uint32_t y = 0; y < plane.height; ++y) {
      // Fetches one block row for reading only. The pointer holds only until the next access to
      // this array, so the samples are copied out at once.
      JBLOCKARRAY row = (*cinfo->mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(cinfo.get()), coefficients[c], y, 1, FALSE);
      for (std::uint32_t x = 0; x < plane.width; ++x) {
        plane.samples[std::size_t{y} * plane.width + x] = dc_sample(row[0][x][0], quant);
      }
    }
  }
  if (covered) {
    Image& picture = result->picture;
    picture.width = out_w;
    picture.height = out_h;
    picture.layout = gray ? PixelLayout::kL8 : PixelLayout::kRgb8;
    picture.pixels.resize(std::size_t{out_w} * out_h * (gray ? 1 : 3));
    // libjpeg's YCbCr to RGB arithmetic, 16 fraction bits.
    auto fix = [](double x) { return static_cast<std::int64_t>(x * 65536 + 0.5); };
    constexpr std::int64_t kHalf = 1 << 15;
    std::uint8_t* out = picture.pixels.data();
    for (std::uint32_t y = 0; y < out_h; ++y) {
      for (std::uint32_t x = 0; x < out_w; ++x) {
        const int luma = (*planes)[0].sample(x, y);
        if (gray) {
          *out++ = static_cast<std::uint8_t>(luma);
          continue;
        }
        // Chroma is stored with 128 as zero. Luma 100, cb 0 and cr 50 give red 100 + 70 = 170 and
        // green 100 - 36 = 64, since the shift rounds down after kHalf is added. Green adds kHalf
        // once for both of its terms.
        const std::int64_t cb = (*planes)[1].sample(x, y) - 128;
        const std::int64_t cr = (*planes)[2].sample(x, y) - 128;
        *out++ = clamp_sample(luma + ((fix(1.40200) * cr + kHalf) >> 16));
        *out++ = clamp_sample(luma + ((-fix(0.34414) * cb + kHalf - fix(0.71414) * cr) >> 16));
        *out++ = clamp_sample(luma + ((fix(1.77200) * cb + kHalf) >> 16));
      }
    }
  }
  // Covered and declined files both pass through here, which is why the loop above breaks instead
  // of returning.
  jpeg_destroy_decompress(cinfo.get());
  if (!covered) return std::nullopt;
  return std::move(*result);
}

}  // namespace hmr::media::image::testing
