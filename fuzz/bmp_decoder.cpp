// Our own BMP decoder on arbitrary bytes: headers, palettes, bit fields and
// RLE runs must stay inside their buffers. Pictures are kept small so that the
// fuzzer spends its time on structure rather than on huge allocations.
//
// Where the layout is one whose meaning is not open to reading (uncompressed
// 1/4/8-bit palettes and 24-bit colour under a plain info header, a full
// palette, the pixels right after it), GdkPixbuf's BMP loader must give the
// same colours.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/image/image_codec.h"

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// True for a file both decoders read the same way.
bool comparable(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 54 || le32(bytes.data() + 14) != 40) return false;
  const std::uint16_t bits = static_cast<std::uint16_t>(bytes[28] | (bytes[29] << 8));
  const std::uint32_t compression = le32(bytes.data() + 30);
  const std::uint32_t colors_used = le32(bytes.data() + 46);
  const std::uint32_t pixel_offset = le32(bytes.data() + 10);
  if (compression != 0) return false;
  // Pixel data right after the palette: GdkPixbuf reads a gap before it, or
  // an offset into the headers, in its own way.
  if (bits == 24) return colors_used == 0 && pixel_offset == 54;
  if (bits != 1 && bits != 4 && bits != 8) return false;
  // Every stored index must name a stored palette entry: what lies beyond is
  // the loaders' own choice.
  const std::uint32_t entries = colors_used == 0 ? 1u << bits : colors_used;
  if (entries != 1u << bits) return false;
  return pixel_offset == 54 + 4 * entries;
}

GdkPixbuf* pixbuf_decode(std::span<const std::uint8_t> bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
  if (loader == nullptr) return nullptr;
  bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

void compare_with_pixbuf(std::span<const std::uint8_t> bytes,
                         const hmr::media::image::Image& ours) {
  GdkPixbuf* theirs = pixbuf_decode(bytes);
  if (theirs == nullptr) return;
  const int channels = gdk_pixbuf_get_n_channels(theirs);
  const int stride = gdk_pixbuf_get_rowstride(theirs);
  const guchar* pixels = gdk_pixbuf_read_pixels(theirs);
  bool same = static_cast<std::uint32_t>(gdk_pixbuf_get_width(theirs)) == ours.width &&
              static_cast<std::uint32_t>(gdk_pixbuf_get_height(theirs)) == ours.height;
  const int ours_channels = hmr::media::image::bytes_per_pixel(ours.layout);
  for (std::uint32_t y = 0; same && y < ours.height; ++y) {
    for (std::uint32_t x = 0; same && x < ours.width; ++x) {
      const guchar* p = pixels + std::size_t{y} * stride + std::size_t{x} * channels;
      const std::uint8_t* q = ours.pixels.data() + (std::size_t{y} * ours.width + x) * ours_channels;
      same = std::memcmp(p, q, 3) == 0;
    }
  }
  g_object_unref(theirs);
  if (!same) {
    if (FILE* out = std::fopen("bmp-disagreement.bmp", "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    std::fprintf(stderr, "our BMP decoder and GdkPixbuf disagree (bmp-disagreement.bmp)\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto header = hmr::media::image::read_image_header(bytes, hmr::media::image::ImageFormat::kBmp);
  if (header && std::uint64_t{header->width} * header->height > (1u << 22)) return 0;
  auto picture = hmr::media::image::decode_image(bytes, hmr::media::image::ImageFormat::kBmp);
  if (picture) {
    const std::size_t expected = std::size_t{picture->width} * picture->height *
                                 hmr::media::image::bytes_per_pixel(picture->layout);
    if (picture->pixels.size() != expected) __builtin_trap();
    if (comparable(bytes)) compare_with_pixbuf(bytes, *picture);
  }
  return 0;
}
