/*
 * Builds picture files in memory by appending bytes to a growing buffer, with big-endian numbers
 * for PNG and little-endian ones for GIF. The GIF is written from constants, while the animated
 * PNG and the many-scan JPEG take a finished still apart and join its pieces again without
 * decoding them. A PNG too short for its header, or a JPEG without a scan or a final EOI, throws
 * std::invalid_argument.
 */
#include "stored_picture_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace hmr::media::image::testing {
namespace {

void put_be16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

std::uint32_t be32(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
         (std::uint32_t{at[2]} << 8) | at[3];
}

// The length counts the data alone, but the CRC runs over type and data, so those two are joined
// first. IEND, with empty data, goes out as length 0, its type and the CRC of those four letters.
void png_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_be32(out, static_cast<std::uint32_t>(
                    crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

Bytes frame_control(std::uint32_t sequence, std::uint32_t width, std::uint32_t height) {
  Bytes data;
  put_be32(data, sequence);
  put_be32(data, width);
  put_be32(data, height);
  put_be32(data, 0);  // x offset
  put_be32(data, 0);  // y offset
  put_be16(data, 1);  // delay 1/10 s
  put_be16(data, 10);
  data.push_back(0);  // dispose: none
  data.push_back(0);  // blend: source
  return data;
}

}  // namespace

Bytes gif_with_frames(std::uint16_t width, std::uint16_t height,
                      const std::vector<GifFrame>& frames) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  put_le16(out, width);
  put_le16(out, height);
  out.insert(out.end(), {0x80, 0x00, 0x00});                     // global table of 2 colours
  out.insert(out.end(), {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF});  // red, blue
  for (const GifFrame& frame : frames) {
    out.insert(out.end(), {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00});  // 1/10 s
    out.push_back(0x2C);
    put_le16(out, frame.left);
    put_le16(out, frame.top);
    put_le16(out, frame.width);
    put_le16(out, frame.height);
    out.push_back(0x00);
    // Codes are 3 bits wide and packed from the low bit: 0x44 0x01 reads as 4 (clear), 0 (the
    // pixel) and 5 (end).
    out.insert(out.end(), {0x02, 0x02, 0x44, 0x01, 0x00});  // LZW: one pixel of index 0
  }
  out.push_back(0x3B);
  return out;
}

Bytes animated_png(const Bytes& png, std::uint32_t declared, std::uint32_t stored) {
  // Signature and IHDR first; then the chunks up to IEND, IDAT's data kept.
  constexpr std::size_t kHead = 8 + 25;
  if (png.size() < kHead) throw std::invalid_argument("not a PNG");
  // The signature takes 8 bytes; IHDR's length and type take 8 more, so the width starts at 16.
  const std::uint32_t width = be32(&png[16]);
  const std::uint32_t height = be32(&png[20]);
  Bytes before_data, image_data, out(png.begin(), png.begin() + kHead);
  // A chunk without data still has 12 bytes (length, type, CRC); fewer than that left over ends
  // the walk.
  for (std::size_t at = kHead; at + 12 <= png.size();) {
    const std::uint32_t length = be32(&png[at]);
    const char* type = reinterpret_cast<const char*>(&png[at + 4]);
    if (std::memcmp(type, "IEND", 4) == 0) break;
    const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
    if (std::memcmp(type, "IDAT", 4) == 0) {
      // One zlib stream may be spread over several IDAT chunks; joined, it fits a single IDAT or
      // fdAT.
      image_data.insert(image_data.end(), data, data + length);
    } else {
      // Copied whole, CRC included, so no checksum has to be made anew. Chunks that stood after
      // IDAT also end up before it.
      before_data.insert(before_data.end(), png.begin() + static_cast<std::ptrdiff_t>(at),
                         data + length + 4);
    }
    at += 12 + std::size_t{length};
  }
  Bytes control;
  put_be32(control, declared);
  put_be32(control, 0);  // play for ever
  png_chunk(out, "acTL", control);
  out.insert(out.end(), before_data.begin(), before_data.end());
  // fcTL and fdAT share one count and IDAT carries none: with `stored` 3 the numbers are 0, then 1
  // and 2, then 3 and 4.
  std::uint32_t sequence = 0;
  png_chunk(out, "fcTL", frame_control(sequence++, width, height));
  png_chunk(out, "IDAT", image_data);
  for (std::uint32_t frame = 1; frame < stored; ++frame) {
    png_chunk(out, "fcTL", frame_control(sequence++, width, height));
    Bytes frame_data;
    put_be32(frame_data, sequence++);
    frame_data.insert(frame_data.end(), image_data.begin(), image_data.end());
    png_chunk(out, "fdAT", frame_data);
  }
  png_chunk(out, "IEND", {});
  return out;
}

Bytes with_scans(const Bytes& jpeg, int scans) {
  // The last SOS marker (the scan data of a libjpeg file holds no 0xFF 0xDA),
  // and EOI at the end.
  std::size_t last = 0;
  // The search starts behind SOI, so `last` still being 0 means that no scan was found.
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last = i;
  }
  int found = 0;
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) ++found;
  }
  if (last == 0 || jpeg.size() < 2 || jpeg[jpeg.size() - 2] != 0xFF ||
      jpeg[jpeg.size() - 1] != 0xD9 || scans < found) {
    throw std::invalid_argument("a JPEG with at most that many scans, ending in EOI");
  }
  const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
  Bytes out(jpeg.begin(), jpeg.end() - 2);
  // A file with 1 scan asked for 3 gets two copies; when `scans` equals `found`, the bytes come
  // back unchanged.
  for (int i = found; i < scans; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace hmr::media::image::testing
