// Image files made by the tests themselves: encoded with our own encoders or
// libtiff, or assembled byte by byte where a format needs odd headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/image/image_codec.h"

namespace hmr::media::image::testing {

using Bytes = std::vector<std::uint8_t>;

// Appends an integer in little- or big-endian byte order.
void put_le16(Bytes& out, std::uint32_t v);
void put_le32(Bytes& out, std::uint32_t v);
void put_be32(Bytes& out, std::uint32_t v);

// A picture of `layout` filled by f(x, y, channel) in 0..1.
Image make_picture(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                   double (*f)(std::uint32_t x, std::uint32_t y, int channel));

// Bright top-left quadrant on black, RGB8.
Image marked_picture(std::uint32_t width, std::uint32_t height);

Bytes jpeg_bytes(const Image& picture);
Bytes png_bytes(const Image& picture);

// `jpeg` with an EXIF APP1 segment carrying `orientation` inserted after SOI.
Bytes with_exif_orientation(const Bytes& jpeg, int orientation, bool big_endian = false);

// `png` with an eXIf chunk carrying `orientation` right after IHDR.
Bytes png_with_exif_orientation(const Bytes& png, int orientation);

// `png` with a chunk of `type` (four letters) and `data` right after IHDR.
Bytes png_with_chunk(const Bytes& png, const char* type, const Bytes& data);

// `png` as an APNG's first frame: an acTL chunk (2 frames, played forever) after IHDR.
Bytes png_animated(const Bytes& png);

// A PNG holding the signature, IHDR, a stub IDAT and IEND (no pixel data).
Bytes png_header_only(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type);

// A complete PNG whose samples are all 0, of any bit depth and colour type
// (a one-entry PLTE for type 3), with an all-transparent tRNS when asked.
Bytes png_of_zeros(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type,
                   bool with_trns = false);

// A 1x1 frame on a logical screen of width x height; the pixel is
// transparent when `transparent` is set.
Bytes gif_bytes(std::uint16_t width, std::uint16_t height, bool transparent);

// An uncompressed BMP. bits 24 or 32 (BI_RGB), or 32 with BITFIELDS + alpha
// when `alpha_mask` is set. `top_down` stores rows from the top.
Bytes bmp_bytes(const Image& rgb_or_rgba, int bits, bool alpha_mask, bool top_down);

// A TIFF written by libtiff with the given samples (8, 16 or 32-bit float).
Bytes tiff_bytes(std::uint32_t width, std::uint32_t height, int samples, int bits, bool floating,
                 int orientation = 0);

// A JPEG of one stored sample value in every channel: channels 1 is gray,
// 4 is CMYK (libjpeg writes the Adobe marker for it).
Bytes plain_jpeg_bytes(std::uint32_t width, std::uint32_t height, int channels,
                       std::uint8_t value);

Bytes webp_signature_bytes();

// Writes bytes to a new file under a per-test folder; returns its path.
std::string write_temp_file(const std::string& name, const Bytes& bytes);

// The pixel at (x, y) as 8-bit RGB.
struct Rgb {
  int r, g, b;
};
Rgb pixel_at(const Image& picture, std::uint32_t x, std::uint32_t y);

}  // namespace hmr::media::image::testing
