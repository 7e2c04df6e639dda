// TIFF through libtiff, opened on our own input procedures (never memory-
// mapped: a file cut short under a mapping would raise SIGBUS) with error and
// warning handlers per handle, so threads never share libtiff's global ones.
// Plain 8/16-bit gray, gray+alpha, RGB and RGBA and 32-bit float RGB(A) keep
// their depth; everything else goes through libtiff's RGBA reader.
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "media/image/codec_internal.h"

namespace hmr::media::image::detail {
namespace {

// One of these exists per open handle. libtiff passes it back as the client handle of the I/O
// procedures and as the user data of both message handlers, so its address must stay fixed while
// the handle is open.
struct TiffContext {
  Input* input = nullptr;
  char message[512] = {};
  bool message_set = false;
};

// Keeps the first message and ignores later ones, which often just follow from the first failure.
// Both buffers truncate: detail holds 399 characters, which leaves room for a module name of up to
// 110 before the end of the text is cut. Returning 1 tells libtiff the message is handled, so its
// global handler is not called as well.
int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* context = static_cast<TiffContext*>(user);
  if (!context->message_set) {
    char detail[400];
    std::vsnprintf(detail, sizeof detail, format, args);
    if (module && *module) {
      std::snprintf(context->message, sizeof context->message, "%s: %s", module, detail);
    } else {
      std::snprintf(context->message, sizeof context->message, "%s", detail);
    }
    context->message_set = true;
  }
  return 1;
}

// Warnings are dropped; the 1 keeps them from the global handler too.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Input may deliver less than asked, so this loops until the request is filled or the input ends.
// At the end of input it returns the short count, which libtiff checks against what it wanted. A
// read error gives -1 even when some bytes had already arrived.
tmsize_t read_proc(thandle_t handle, void* out, tmsize_t length) {
  auto* context = static_cast<TiffContext*>(handle);
  if (length <= 0) return 0;
  std::size_t done = 0;
  auto* bytes = static_cast<std::uint8_t*>(out);
  while (done < static_cast<std::size_t>(length)) {
    Result<std::size_t> got =
        context->input->read({bytes + done, static_cast<std::size_t>(length) - done});
    if (!got) return -1;
    if (*got == 0) break;
    done += *got;
  }
  return static_cast<tmsize_t>(done);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

// SEEK_SET leaves base at 0, so offset is then the absolute position. Failures are reported as all
// bits set, the value libtiff expects from a failed seek.
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* context = static_cast<TiffContext*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) {
    base = context->input->tell();
  } else if (whence == SEEK_END) {
    Result<std::uint64_t> size = context->input->size();
    if (!size) return static_cast<toff_t>(-1);
    base = *size;
  }
  std::uint64_t target = 0;
  // A sum past 64 bits is refused here; wrapped, it would become a small position that looks
  // valid.
  if (__builtin_add_overflow(base, offset, &target)) return static_cast<toff_t>(-1);
  if (!context->input->seek(target)) return static_cast<toff_t>(-1);
  return target;
}

// The Input belongs to the caller, so closing the TIFF leaves it open.
int close_proc(thandle_t) { return 0; }

// There is no error value to return here, so a size that can't be read is reported as 0.
toff_t size_proc(thandle_t handle) {
  Result<std::uint64_t> size = static_cast<TiffContext*>(handle)->input->size();
  return size ? *size : 0;
}

// Returning 0 says that mapping is not available, and libtiff then goes through read_proc.
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

struct TiffClose {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The order of the members matters: they are destroyed in reverse, so TIFFClose runs while the
// context its callbacks use is still alive. The context is on the heap so that moving a TiffFile
// doesn't change the address libtiff holds.
struct TiffFile {
  std::unique_ptr<TiffContext> context;
  std::unique_ptr<TIFF, TiffClose> tif;
  // Falls back to a fixed text because a check in this code can fail without libtiff having
  // reported anything.
  Error error() const {
    return Error{decode_error("TIFF", context->message_set ? context->message : "unknown error")};
  }
};

// The input must outlive the returned TiffFile, which keeps a plain pointer to it. The options are
// needed just for the open call and are freed on return, while the context lives on inside the
// result.
Result<TiffFile> open_tiff(Input& input) {
  TiffFile file;
  file.context = std::make_unique<TiffContext>();
  file.context->input = &input;
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return Error{decode_error("TIFF", "out of memory")};
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, file.context.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, file.context.get());
  // Caps any single allocation libtiff makes for this handle, so a size forged or damaged in a tag
  // can't ask for more than the decode limit.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kDecodeLimitBytes));
  // In the mode, r is for reading and m turns memory mapping off. A failed open has already gone
  // through on_error, so the context holds the reason.
  file.tif.reset(TIFFClientOpenExt("image", "rm", file.context.get(), read_proc, write_proc,
                                   seek_proc, close_proc, size_proc, map_proc, unmap_proc,
                                   options.get()));
  if (!file.tif) return file.error();
  return file;
}

struct Layout {
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  std::uint16_t sample_format = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  bool alpha_declared = false;
};

Layout read_layout(TIFF* tif) {
  Layout layout;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout.sample_format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
  // Photometric has no default in libtiff, so a missing tag is treated here as gray with 0 as
  // black.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric)) {
    layout.photometric = PHOTOMETRIC_MINISBLACK;
  }
  std::uint16_t extra_count = 0;
  std::uint16_t* extra_types = nullptr;
  // The array belongs to libtiff and must not be freed. Extra samples of unspecified type don't
  // count as alpha.
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_types) && extra_types) {
    for (std::uint16_t i = 0; i < extra_count; ++i) {
      if (extra_types[i] == EXTRASAMPLE_ASSOCALPHA || extra_types[i] == EXTRASAMPLE_UNASSALPHA) {
        layout.alpha_declared = true;
      }
    }
  }
  return layout;
}

// The layout read sample for sample, or nullopt for the RGBA reader.
std::optional<PixelLayout> direct_layout(const Layout& t) {
  // With separate planes the channels are not interleaved, so rows can't be copied straight into a
  // picture.
  if (t.planar != PLANARCONFIG_CONTIG) return std::nullopt;
  const bool gray = t.photometric == PHOTOMETRIC_MINISBLACK || t.photometric == PHOTOMETRIC_MINISWHITE;
  if (t.sample_format == SAMPLEFORMAT_UINT && (t.bits == 8 || t.bits == 16)) {
    const bool deep = t.bits == 16;
    if (gray && t.samples == 1) return deep ? PixelLayout::kL16 : PixelLayout::kL8;
    if (gray && t.samples == 2) return deep ? PixelLayout::kLa16 : PixelLayout::kLa8;
    if (t.photometric == PHOTOMETRIC_RGB && t.samples == 3) {
      return deep ? PixelLayout::kRgb16 : PixelLayout::kRgb8;
    }
    if (t.photometric == PHOTOMETRIC_RGB && t.samples == 4) {
      return deep ? PixelLayout::kRgba16 : PixelLayout::kRgba8;
    }
  }
  if (t.sample_format == SAMPLEFORMAT_IEEEFP && t.bits == 32 && t.photometric == PHOTOMETRIC_RGB) {
    if (t.samples == 3) return PixelLayout::kRgb32F;
    if (t.samples == 4) return PixelLayout::kRgba32F;
  }
  return std::nullopt;
}

// Expects a picture already allocated with the file's size and the layout from direct_layout.
// Tiled files go through a buffer, because edge tiles reach past the picture; strips are decoded
// straight into the pixels.
Status read_direct(TiffFile& file, Image& picture) {
  TIFF* tif = file.tif.get();
  const std::size_t pixel = static_cast<std::size_t>(bytes_per_pixel(picture.layout));
  const std::size_t stride = std::size_t{picture.width} * pixel;
  if (TIFFIsTiled(tif)) {
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height);
    const std::uint64_t tile_size = TIFFTileSize64(tif);
    std::uint64_t tile_row = 0;
    // The copy below steps through a tile by tile_row, so libtiff's tile must have rows at least
    // that long. An RGB tile of 256x256 at 8 bits has 196608 bytes, and 196608 / 256 = 768 = 256 *
    // 3 passes.
    if (tile_width == 0 || tile_height == 0 ||
        __builtin_mul_overflow(std::uint64_t{tile_width}, pixel, &tile_row) ||
        tile_size / tile_height < tile_row) {
      return file.error();
    }
    // Only the rows of a tile that lie on the picture are decoded, so a tile
    // far larger than the picture costs no more than the picture; the buffer
    // and the picture share the limit.
    const std::uint64_t rows_needed = std::min(tile_height, picture.height);
    std::uint64_t buffer_size = 0;
    // The subtraction is unsigned and relies on the pixels being within the limit already.
    if (__builtin_mul_overflow(rows_needed, tile_row, &buffer_size) ||
        buffer_size > kDecodeLimitBytes - picture.pixels.size()) {
      return Error{decode_limit_text(picture.width, picture.height)};
    }
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(buffer_size));
    for (std::uint32_t ty = 0; ty < picture.height; ty += tile_height) {
      const std::uint32_t rows = std::min(tile_height, picture.height - ty);
      for (std::uint32_t tx = 0; tx < picture.width; tx += tile_width) {
        // With a width of 1000 and tiles of 256, the last column starts at 768 and has 232 columns
        // on the picture.
        const std::uint32_t cols = std::min(tile_width, picture.width - tx);
        const ttile_t index = TIFFComputeTile(tif, tx, ty, 0, 0);
        const auto wanted = static_cast<tmsize_t>(std::uint64_t{rows} * tile_row);
        // Fewer bytes than wanted count as a failure too; otherwise rows left in the buffer from
        // the previous tile would be copied as if they belonged here.
        if (TIFFReadEncodedTile(tif, index, tile.data(), wanted) < wanted) return file.error();
        for (std::uint32_t r = 0; r < rows; ++r) {
          // Source rows are tile_row apart and target rows stride apart; copying cols pixels
          // leaves the tile's padding behind.
          std::memcpy(picture.pixels.data() + (std::size_t{ty} + r) * stride + tx * pixel,
                      tile.data() + r * tile_row, cols * pixel);
        }
        // Leaving here, before the loop adds tile_width, keeps tx from wrapping past 32 bits and
        // starting again at a small value. The row loop does the same with ty.
        if (cols == picture.width - tx) break;  // the last column of tiles
      }
      if (rows == picture.height - ty) break;  // the last row of tiles
    }
    return ok_status();
  }
  // TIFFReadScanline writes a full scanline at the address it is given, so a longer one would run
  // into the next row and, on the last row, past the end of the pixels.
  if (static_cast<std::uint64_t>(TIFFScanlineSize64(tif)) != stride) {
    return Error{decode_error("TIFF", "unexpected scanline size")};
  }
  // Rows are read in rising order, as compressed strips decode sequentially.
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    if (TIFFReadScanline(tif, picture.pixels.data() + stride * y, y, 0) < 0) return file.error();
  }
  return ok_status();
}

// Turns white-is-zero gray into black-is-zero: 0 becomes 255, or 65535 at 16 bits. Stepping by the
// channel count leaves alpha as it is. direct_layout gives white-is-zero files an 8 or 16-bit gray
// layout, so the else branch can take the samples as 16-bit.
void invert_gray(Image& picture) {
  const int channels = channel_count(picture.layout);
  const std::size_t count = std::size_t{picture.width} * picture.height;
  if (bytes_per_sample(picture.layout) == 1) {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint8_t& v = picture.pixels[i * channels];
      v = static_cast<std::uint8_t>(255 - v);
    }
  } else {
    auto* samples = reinterpret_cast<std::uint16_t*>(picture.pixels.data());
    for (std::size_t i = 0; i < count; ++i) {
      samples[i * channels] = static_cast<std::uint16_t>(65535 - samples[i * channels]);
    }
  }
}

}  // namespace

// Reads tags and decodes no pixels. The layout comes from the same direct_layout that decode_tiff
// uses, so both agree on which files are read directly.
Result<ImageHeader> read_tiff_header(Input& input) {
  Result<TiffFile> file = open_tiff(input);
  if (!file) return std::move(file).take_error();
  TIFF* tif = file->tif.get();
  ImageHeader header;
  header.format = ImageFormat::kTiff;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &header.width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &header.height)) {
    return Error{decode_error("TIFF", "the image has no size")};
  }
  // The RGBA reader fills a 32-bit raster first, whatever it ends as.
  header.layout = direct_layout(read_layout(tif)).value_or(PixelLayout::kRgba8);
  std::uint16_t orientation = 0;
  // The tag's numbers 1 to 8 are cast straight to Orientation; a missing or out-of-range value
  // leaves the header's default.
  if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 &&
      orientation <= 8) {
    header.orientation = static_cast<Orientation>(orientation);
  }
  return header;
}

// Pixels come back in stored order, without the orientation applied. The size, the limits and the
// choice of path are settled before any pixel is decoded.
Result<Image> decode_tiff(Input& input) {
  Result<TiffFile> opened = open_tiff(input);
  if (!opened) return std::move(opened).take_error();
  TiffFile& file = *opened;
  TIFF* tif = file.tif.get();
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
    return Error{decode_error("TIFF", "the image has no size")};
  }
  const Layout layout = read_layout(tif);
  if (std::optional<PixelLayout> direct = direct_layout(layout)) {
    Result<Image> picture = allocate_image(width, height, *direct);
    if (!picture) return picture;
    Status read = read_direct(file, *picture);
    if (!read) return std::move(read).take_error();
    if (layout.photometric == PHOTOMETRIC_MINISWHITE) invert_gray(*picture);
    return picture;
  }

  // libtiff's RGBA reader covers palettes, bilevel, YCbCr, CMYK, planes and
  // odd depths. Alpha only when the file declares it.
  char message[1024] = {};
  // libtiff writes its reason into message, which it requires to be 1024 bytes, and not through
  // on_error.
  if (!TIFFRGBAImageOK(tif, message)) return Error{decode_error("TIFF", message)};
  const PixelLayout target = layout.alpha_declared ? PixelLayout::kRgba8 : PixelLayout::kRgb8;
  // Checked at four bytes per pixel even when the result will be RGB, since the raster is that
  // large. It must come before the tile check, whose subtraction assumes the raster fits the
  // limit.
  Status limit = check_decode_limit(width, height, PixelLayout::kRgba8);
  if (!limit) return std::move(limit).take_error();
  // The RGBA reader decodes whole tiles (one per plane when planes are
  // separate), however little of them lies on the picture: refused when
  // that buffer and the raster together pass the limit. Strips it reads
  // by the rows the picture needs.
  if (TIFFIsTiled(tif)) {
    // TIFFTileSize64 covers one plane when planes are separate. An 8-bit 1024x1024 tile is then
    // 1048576 bytes, counted four times as 4194304.
    const std::uint64_t planes = layout.planar == PLANARCONFIG_SEPARATE ? 4 : 1;
    std::uint64_t tiles = 0;
    if (__builtin_mul_overflow(TIFFTileSize64(tif), planes, &tiles) ||
        tiles > kDecodeLimitBytes - std::uint64_t{width} * height * 4) {
      return Error{decode_limit_text(width, height)};
    }
  }
  Result<Image> rgba = allocate_image(width, height, PixelLayout::kRgba8);
  if (!rgba) return rgba;
  std::uint16_t stored = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &stored);
  // Asking for the file's own orientation keeps the rows as stored; the
  // orientation is applied once, later, like for every other format.
  if (!TIFFReadRGBAImageOriented(tif, width, height,
                                 reinterpret_cast<std::uint32_t*>(rgba->pixels.data()), stored,
                                 0)) {
    return file.error();
  }
  // The raster holds one 32-bit value per pixel, R in the lowest byte.
  if constexpr (std::endian::native == std::endian::big) {
    auto* words = reinterpret_cast<std::uint32_t*>(rgba->pixels.data());
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
      words[i] = __builtin_bswap32(words[i]);
    }
  }
  if (target == PixelLayout::kRgba8) return rgba;
  return to_rgb8(*rgba);
}

}  // namespace hmr::media::image::detail
