// PNG through libpng. libpng reports errors by longjmp to png_jmpbuf; each
// stage that calls into libpng sets that jump point itself, and all state a
// stage touches lives in one heap object, so the jump skips no destructor.
#include <png.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

#include "media/image/codec_internal.h"

namespace hmr::media::image::detail {
namespace {

struct PngMessage {
  char text[512] = {};
  bool set = false;
  void take(const char* message) {
    if (set) return;
    std::snprintf(text, sizeof text, "%s", message ? message : "unknown error");
    set = true;
  }
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  static_cast<PngMessage*>(png_get_error_ptr(png))->take(message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct PngReadJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngMessage message;
  Input* input = nullptr;
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> exif;  // the first eXIf chunk
  bool exif_failed = false;
  bool reading_pixels = false;
  bool picture_complete = false;  // every row is in `rows`; nothing more is read
  bool animated = false;  // an acTL chunk came before the pixels
  ~PngReadJob() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

// After the last row of the last pass libpng goes on inflating the rest of
// the data stream, only to check that it ends: a small file can hold
// gigabytes of it. Once every row is there, nothing more is read.
bool rows_done(png_structp png, png_infop info) {
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    return png_get_current_pass_number(png) >= 7;
  }
  return png_get_current_row_number(png) >= png_get_image_height(png, info);
}

constexpr const char* kPictureComplete = "the picture is complete";

void on_read(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngReadJob*>(png_get_io_ptr(png));
  if (job->reading_pixels && rows_done(png, job->info)) {
    job->picture_complete = true;
    png_error(png, kPictureComplete);
  }
  bool failed = false;
  {
    Status read = job->input->read_exact({data, length}, "unexpected end of file");
    if (!read) {
      job->message.take(read.error().c_str());
      failed = true;
    }
  }
  if (failed) png_error(png, job->message.text);
}

int on_user_chunk(png_structp png, png_unknown_chunkp chunk) {
  auto* job = static_cast<PngReadJob*>(png_get_user_chunk_ptr(png));
  if (std::memcmp(chunk->name, "acTL", 4) == 0) job->animated = true;
  if (std::memcmp(chunk->name, "eXIf", 4) == 0 && job->exif.empty() && !job->exif_failed) {
    try {
      job->exif.assign(chunk->data, chunk->data + chunk->size);
    } catch (...) {
      job->exif_failed = true;
    }
  }
  return 1;  // handled: the rest is discarded
}

// Chunks whose data libpng would allocate at the declared length before
// reading it; a tiny file declaring a 1 GiB chunk would make even a header
// read allocate 1 GiB. Routed through the unknown-chunk path instead, which
// honours the chunk memory cap. None of them is needed to show the picture
// except eXIf, which on_user_chunk keeps for the orientation.
constexpr png_byte kCappedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0iCCP\0eXIf";
constexpr int kCappedChunkCount = 8;
// libpng's own default caps, which this build of libpng leaves unset: the
// memory for one chunk (also what a compressed chunk may inflate to), and
// the number of ancillary chunks kept.
constexpr png_alloc_size_t kChunkMemoryCap = 8000000;
constexpr png_uint_32 kChunkCacheCap = 1000;

bool stage_info(PngReadJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_set_read_fn(job->png, job, on_read);
  // No limit on width or height alone; memory is bounded by the pixel limit.
  png_set_user_limits(job->png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(job->png, kChunkMemoryCap);
  png_set_chunk_cache_max(job->png, kChunkCacheCap);
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, kCappedChunks, kCappedChunkCount);
  png_set_read_user_chunk_fn(job->png, job, on_user_chunk);
  png_read_info(job->png, job->info);
  return true;
}

bool stage_transform(PngReadJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  png_structp png = job->png;
  png_infop info = job->info;
  const int color = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  // PNG stores 16-bit samples big-endian; pictures hold native order.
  if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  png_set_interlace_handling(png);
  // Every IDAT chunk's CRC already covers the compressed bytes; zlib's own Adler-32 of the
  // inflated ones repeats that check at some 7 % of a large picture's decoding time.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_update_info(png, info);
  return true;
}

bool stage_pixels(PngReadJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return job->picture_complete;
  job->reading_pixels = true;
  png_read_image(job->png, job->rows.data());
  return true;
}

// The layout stage_transform leaves: palettes and low-depth gray widened to
// 8 bits, a tRNS chunk made an alpha channel, 16 bits kept.
PixelLayout decoded_layout(png_structp png, png_infop info) {
  const int color = png_get_color_type(png, info);
  const bool deep = png_get_bit_depth(png, info) == 16;
  const bool alpha = (color & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (color & PNG_COLOR_MASK_COLOR) {
    if (alpha) return deep ? PixelLayout::kRgba16 : PixelLayout::kRgba8;
    return deep ? PixelLayout::kRgb16 : PixelLayout::kRgb8;
  }
  if (alpha) return deep ? PixelLayout::kLa16 : PixelLayout::kLa8;
  return deep ? PixelLayout::kL16 : PixelLayout::kL8;
}

Result<std::unique_ptr<PngReadJob>> start_read(Input& input) {
  auto job = std::make_unique<PngReadJob>();
  job->input = &input;
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job->message, on_error, on_warning);
  if (!job->png) return Error{decode_error("PNG", "out of memory")};
  job->info = png_create_info_struct(job->png);
  if (!job->info) return Error{decode_error("PNG", "out of memory")};
  if (!stage_info(job.get())) return Error{decode_error("PNG", job->message.text)};
  return job;
}

}  // namespace

Result<ImageHeader> read_png_header(Input& input) {
  Result<std::unique_ptr<PngReadJob>> started = start_read(input);
  if (!started) return std::move(started).take_error();
  PngReadJob& job = **started;
  ImageHeader header;
  header.format = ImageFormat::kPng;
  header.width = png_get_image_width(job.png, job.info);
  header.height = png_get_image_height(job.png, job.info);
  header.layout = decoded_layout(job.png, job.info);
  if (!job.exif.empty()) header.orientation = orientation_from_exif(job.exif);
  header.animated = job.animated;
  return header;
}

Result<Image> decode_png(Input& input) {
  Result<std::unique_ptr<PngReadJob>> started = start_read(input);
  if (!started) return std::move(started).take_error();
  PngReadJob& job = **started;
  const PixelLayout layout = decoded_layout(job.png, job.info);
  if (!stage_transform(&job)) return Error{decode_error("PNG", job.message.text)};
  if (png_get_channels(job.png, job.info) != channel_count(layout)) {
    return Error{decode_error("PNG", "unsupported channel count")};
  }
  const std::uint32_t width = png_get_image_width(job.png, job.info);
  const std::uint32_t height = png_get_image_height(job.png, job.info);
  Result<Image> picture = allocate_image(width, height, layout);
  if (!picture) return picture;
  const std::size_t stride = std::size_t{width} * bytes_per_pixel(layout);
  if (png_get_rowbytes(job.png, job.info) != stride) {
    return Error{decode_error("PNG", "unexpected row size")};
  }
  job.rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) job.rows[y] = picture->pixels.data() + stride * y;
  if (!stage_pixels(&job)) return Error{decode_error("PNG", job.message.text)};
  return picture;
}

// ---- Encoding -------------------------------------------------------------

namespace {

struct PngWriteJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngMessage message;
  std::vector<std::uint8_t> out;
  std::vector<png_bytep> rows;
  ~PngWriteJob() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

void on_write(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    job->out.insert(job->out.end(), data, data + length);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

bool stage_write(PngWriteJob* job, const Image* picture) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  int color = PNG_COLOR_TYPE_RGB_ALPHA;
  switch (channel_count(picture->layout)) {
    case 1: color = PNG_COLOR_TYPE_GRAY; break;
    case 2: color = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case 3: color = PNG_COLOR_TYPE_RGB; break;
    default: break;
  }
  const int depth = bytes_per_sample(picture->layout) * 8;
  png_set_write_fn(job->png, job, on_write, on_flush);
  // Speed over size: these PNGs go to the page over the loopback server.
  png_set_compression_level(job->png, 3);
  png_set_IHDR(job->png, job->info, picture->width, picture->height, depth, color,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(job->png);
  png_write_image(job->png, job->rows.data());
  png_write_end(job->png, nullptr);
  return true;
}

}  // namespace
}  // namespace hmr::media::image::detail

namespace hmr::media::image {

Result<std::vector<std::uint8_t>> encode_png(const Image& picture) {
  if (picture.width == 0 || picture.height == 0) {
    return Error{"PNG image could not be encoded: the picture is empty"};
  }
  Image converted;
  const Image* source = &picture;
  if (bytes_per_sample(picture.layout) == 4) {
    converted = to_rgba8(picture);
    source = &converted;
  }
  auto job = std::make_unique<detail::PngWriteJob>();
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job->message, detail::on_error,
                                     detail::on_warning);
  if (!job->png) return Error{"PNG image could not be encoded: out of memory"};
  job->info = png_create_info_struct(job->png);
  if (!job->info) return Error{"PNG image could not be encoded: out of memory"};
  const std::size_t stride = std::size_t{source->width} * bytes_per_pixel(source->layout);
  job->rows.resize(source->height);
  for (std::uint32_t y = 0; y < source->height; ++y) {
    job->rows[y] = const_cast<png_bytep>(source->pixels.data() + stride * y);
  }
  job->out.reserve(stride * source->height / 4 + 1024);
  if (!detail::stage_write(job.get(), source)) {
    return Error{std::string("PNG image could not be encoded: ") + job->message.text};
  }
  return std::move(job->out);
}

}  // namespace hmr::media::image
