/*
 * Builds image files in memory for the tests, some through the codec's encoders, libtiff or
 * libjpeg and others byte by byte. The put_ helpers append integers in a fixed byte order, and
 * png_chunk uses them to frame PNG data with its length and checksum. Whole PNG files are
 * assembled from such chunks, while the functions that add metadata splice a segment or chunk into
 * a finished file at a fixed offset, so their input must already begin with a valid header.
 * Builders that can detect a failure throw, which makes the calling test fail.
 */
#include "image_fixtures.h"

#include <tiffio.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "libjpeg_reference.h"
#include "test_env.h"

namespace hmr::media::image::testing {
// Only the low 16 bits are written; anything above them is dropped.
void put_le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first: 0x11223344 becomes 44 33 22 11.
void put_le32(Bytes& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}
void put_be32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

namespace {


// The length counts the data alone, but the checksum covers the type and the data, which is why
// both are joined in one buffer first. Exactly four characters of `type` are read.
void png_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_be32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

Image make_picture(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                   double (*f)(std::uint32_t, std::uint32_t, int)) {
  Image picture;
  picture.width = width;
  picture.height = height;
  picture.layout = layout;
  const int channels = channel_count(layout);
  const int sample = bytes_per_sample(layout);
  // Widening the first factor makes the whole product size_t, so large pictures do not wrap at 32
  // bits.
  picture.pixels.resize(std::size_t{width} * height * channels * sample);
  // Counts samples, not bytes, so the wider layouts below scale it by 2 or 4.
  std::size_t index = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c, ++index) {
        const double v = f(x, y, c);
        if (sample == 1) {
          // Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. Values of f outside 0..1
          // would not fit the sample.
          picture.pixels[index] = static_cast<std::uint8_t>(v * 255 + 0.5);
        } else if (sample == 2) {
          const auto s = static_cast<std::uint16_t>(v * 65535 + 0.5);
          std::memcpy(picture.pixels.data() + index * 2, &s, 2);
        } else {
          // Float samples keep the value of f as it is, with no scaling. memcpy stores them in the
          // machine's byte order without needing an aligned address.
          const auto s = static_cast<float>(v);
          std::memcpy(picture.pixels.data() + index * 4, &s, 4);
        }
      }
    }
  }
  return picture;
}

Image marked_picture(std::uint32_t width, std::uint32_t height) {
  // make_picture takes a plain function pointer, so the lambda cannot capture. Statics can be read
  // without a capture, and they must be set before make_picture runs.
  static std::uint32_t w;
  static std::uint32_t h;
  w = width;
  h = height;
  return make_picture(width, height, PixelLayout::kRgb8,
                      [](std::uint32_t x, std::uint32_t y, int) -> double {
                        // Halves round down: a picture 5 wide is bright for x 0 and 1, and a 1x1
                        // picture is entirely black.
                        return x < w / 2 && y < h / 2 ? 1.0 : 0.0;
                      });
}

Bytes jpeg_bytes(const Image& picture) {
  auto encoded = encode_jpeg(picture, 90);
  if (!encoded) throw std::runtime_error(encoded.error());
  return *encoded;
}

Bytes png_bytes(const Image& picture) {
  auto encoded = encode_png(picture);
  if (!encoded) throw std::runtime_error(encoded.error());
  return *encoded;
}

// The value is not range-checked, so tests can also write orientations that EXIF does not define.
// `jpeg` needs at least its two SOI bytes.
Bytes with_exif_orientation(const Bytes& jpeg, int orientation, bool big_endian) {
  Bytes tiff;
  auto u16 = [&](std::uint32_t v) {
    if (big_endian) {
      tiff.push_back(static_cast<std::uint8_t>(v >> 8));
      tiff.push_back(static_cast<std::uint8_t>(v));
    } else {
      put_le16(tiff, v);
    }
  };
  auto u32 = [&](std::uint32_t v) {
    if (big_endian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      put_le32(tiff, v);
    }
  };
  tiff.push_back(big_endian ? 'M' : 'I');
  tiff.push_back(big_endian ? 'M' : 'I');
  u16(42);
  // IFD0 follows directly after the 8-byte header.
  u32(8);
  u16(1);             // one entry
  u16(0x0112);        // Orientation
  u16(3);             // SHORT
  u32(1);
  // A SHORT fills the first two of the entry's four value bytes in either byte order, and the zero
  // after it fills the rest.
  u16(static_cast<std::uint32_t>(orientation));
  u16(0);
  u32(0);             // no next IFD
  // The segment length counts its own 2 bytes, the 6-byte Exif prefix and the TIFF block, but not
  // the marker: 2 + 6 + 26 = 34.
  const std::uint32_t length = static_cast<std::uint32_t>(2 + 6 + tiff.size());
  Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                   static_cast<std::uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

Bytes png_with_exif_orientation(const Bytes& png, int orientation) {
  // A bare SOI is enough for the JPEG helper to build its segment around. The eXIf chunk holds the
  // TIFF block without the Exif prefix, so everything before the block is cut off again.
  Bytes jpeg_like = with_exif_orientation(Bytes{0xFF, 0xD8}, orientation);
  // APP1 marker (2), length (2), "Exif\0\0" (6), then the TIFF block.
  Bytes tiff(jpeg_like.begin() + 2 + 4 + 6, jpeg_like.end());
  return png_with_chunk(png, "eXIf", tiff);
}

Bytes png_with_chunk(const Bytes& png, const char* type, const Bytes& data) {
  Bytes chunk;
  png_chunk(chunk, type, data);
  // The signature takes 8 bytes and IHDR 25: length 4, type 4, data 13, checksum 4. A second
  // insertion lands before the first one, since both go in at this offset.
  Bytes out(png.begin(), png.begin() + 33);  // signature + IHDR
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

// Only acTL is added, with no fcTL or fdAT, so the file announces two frames but its only image
// data is the IDAT it already had.
Bytes png_animated(const Bytes& png) {
  Bytes control;
  put_be32(control, 2);  // frames
  put_be32(control, 0);  // plays: forever
  return png_with_chunk(png, "acTL", control);
}

// The size is merely declared, so a huge picture costs a few dozen bytes. Checksums are still
// correct, which lets a reader get past IHDR.
Bytes png_header_only(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.push_back(static_cast<std::uint8_t>(bit_depth));
  ihdr.push_back(static_cast<std::uint8_t>(color_type));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  png_chunk(out, "IHDR", ihdr);
  png_chunk(out, "IDAT", {0x78, 0x9C});  // the start of a zlib stream, no pixels
  png_chunk(out, "IEND", {});
  return out;
}

Bytes png_of_zeros(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type,
                   bool with_trns) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(bit_depth),
                           static_cast<std::uint8_t>(color_type), 0, 0, 0});
  png_chunk(out, "IHDR", ihdr);
  if (color_type == 3) png_chunk(out, "PLTE", {0x10, 0x20, 0x30});
  if (with_trns) {
    // A palette needs one alpha byte for its single entry, gray one 16-bit sample and RGB three.
    // Zeros match every pixel, so the whole picture is transparent. PNG allows tRNS only for types
    // 0, 2 and 3.
    const std::size_t length = color_type == 3 ? 1 : color_type == 0 ? 2 : 6;
    png_chunk(out, "tRNS", Bytes(length, 0));
  }
  // Indexed by colour type, so the type must lie in 0..6; the zeros stand at 1 and 5, which PNG
  // does not define.
  static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  // Rows are rounded up to whole bytes: 5 gray pixels of 1 bit give (5 + 7) / 8 = 1.
  const std::size_t row = (std::size_t{width} * kChannels[color_type] * bit_depth + 7) / 8;
  const Bytes raw(height * (row + 1), 0);  // filter byte 0 and zero samples on every row
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
    throw std::runtime_error("zlib compress failed");
  }
  // compress replaces the upper bound in packed_size with the real length. Without this cut the
  // unused tail of the buffer would end up in IDAT.
  packed.resize(packed_size);
  png_chunk(out, "IDAT", packed);
  png_chunk(out, "IEND", {});
  return out;
}

Bytes gif_bytes(std::uint16_t width, std::uint16_t height, bool transparent) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  put_le16(out, width);
  put_le16(out, height);
  out.insert(out.end(), {0x80, 0x00, 0x00});              // global table of 2 colours
  out.insert(out.end(), {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF});  // red, blue
  // This extension makes index 0 transparent and has to precede the frame it applies to. Without
  // it the single pixel shows the table's first colour, red.
  if (transparent) out.insert(out.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00});
  out.insert(out.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00});  // 1x1 frame at 0,0
  out.insert(out.end(), {0x02, 0x02, 0x44, 0x01, 0x00});        // LZW: one pixel of index 0
  out.push_back(0x3B);
  return out;
}

// Reads the pixels as 8-bit samples with red, green and blue first, so `picture` must be RGB8 or
// RGBA8.
Bytes bmp_bytes(const Image& picture, int bits, bool alpha_mask, bool top_down) {
  const std::uint32_t w = picture.width;
  const std::uint32_t h = picture.height;
  // Rows are padded to a multiple of 4 bytes: 6 pixels of 24 bits need 18 bytes and take (144 +
  // 31) / 32 * 4 = 20.
  const std::uint32_t stride = (w * bits + 31) / 32 * 4;
  const bool fields = alpha_mask;
  // The four channel masks add 16 bytes to the 40-byte header, which also moves the pixel offset
  // from 54 to 70.
  const std::uint32_t header = fields ? 56 : 40;
  const std::uint32_t offset = 14 + header;
  Bytes out = {'B', 'M'};
  put_le32(out, offset + stride * h);
  put_le32(out, 0);
  put_le32(out, offset);
  put_le32(out, header);
  put_le32(out, w);
  // A negative height marks rows stored from the top: 4 is written as 0xFFFFFFFC.
  put_le32(out, top_down ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(h)) : h);
  put_le16(out, 1);
  put_le16(out, static_cast<std::uint32_t>(bits));
  put_le32(out, fields ? 3 : 0);
  put_le32(out, stride * h);
  put_le32(out, 2835);
  put_le32(out, 2835);
  put_le32(out, 0);
  put_le32(out, 0);
  if (fields) {
    put_le32(out, 0x00FF0000);
    put_le32(out, 0x0000FF00);
    put_le32(out, 0x000000FF);
    put_le32(out, 0xFF000000);
  }
  const int channels = channel_count(picture.layout);
  for (std::uint32_t row = 0; row < h; ++row) {
    const std::uint32_t y = top_down ? row : h - 1 - row;
    Bytes line;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = picture.pixels.data() + (std::size_t{y} * w + x) * channels;
      // BMP stores blue first. For 32 bits, a picture without alpha gets 0 in the fourth byte.
      line.push_back(p[2]);
      line.push_back(p[1]);
      line.push_back(p[0]);
      if (bits == 32) line.push_back(channels == 4 ? p[3] : 0);
    }
    line.resize(stride, 0);
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

Bytes tiff_bytes(std::uint32_t width, std::uint32_t height, int samples, int bits, bool floating,
                 int orientation) {
  char path[] = "/tmp/tiff-fixture-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  // mkstemp is used to reserve a unique name; libtiff then opens the file itself by path.
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  if (!tif) throw std::runtime_error("TIFFOpen");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  // With 2 or 4 samples the last one is alpha, beyond what the photometric tag accounts for, so it
  // has to be declared as extra.
  if (samples == 2 || samples == 4) {
    std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // Orientation 0 leaves the tag out of the file altogether.
  if (orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  // Pictures taller than 4 rows span several strips: 10 rows make strips of 4, 4 and 2.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 4);
  // The division drops a partial byte, so a row's bits must add up to whole bytes.
  const std::size_t row_bytes = std::size_t{width} * samples * bits / 8;
  Bytes row(row_bytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < row_bytes; ++i) row[i] = static_cast<std::uint8_t>(i + y);
    // The byte pattern would read as arbitrary floats, so it is overwritten with values from 0.0
    // to 0.9: i = 7 in row 5 gives 12 % 10 = 2, stored as 0.2. This assumes 32-bit samples.
    if (floating) {
      for (std::size_t i = 0; i < row_bytes / 4; ++i) {
        float v = static_cast<float>((i + y) % 10) / 10.0f;
        std::memcpy(row.data() + i * 4, &v, 4);
      }
    }
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  // Closing flushes the last strip and writes the directory, so the file can be read back only
  // after it.
  TIFFClose(tif);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  return bytes;
}

Bytes plain_jpeg_bytes(std::uint32_t width, std::uint32_t height, int channels,
                       std::uint8_t value) {
  const Bytes samples(std::size_t{width} * height * channels, value);
  return libjpeg_encode(width, height, channels, samples, JpegWriteOptions{});
}

Bytes webp_signature_bytes() {
  Bytes out = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '};
  // The RIFF size 40 counts what follows the first 8 bytes, hence 48 in total. The zeros hold no
  // picture, so this serves for recognising the format, not for decoding.
  out.resize(48, 0);
  return out;
}

std::string write_temp_file(const std::string& name, const Bytes& bytes) {
  static const hmr::testing::TempDir folder;  // one per test process
  std::string path = folder.file(name);
  // Writing the same name again replaces the earlier file. The stream closes on return, so the
  // caller finds the bytes on disk.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Converts the whole picture on each call, which suits checking a few pixels. The coordinates are
// not checked and must lie inside the picture.
Rgb pixel_at(const Image& picture, std::uint32_t x, std::uint32_t y) {
  Image rgb = to_rgb8(picture);
  const std::uint8_t* p = rgb.pixels.data() + (std::size_t{y} * rgb.width + x) * 3;
  return {p[0], p[1], p[2]};
}

}  // namespace hmr::media::image::testing
