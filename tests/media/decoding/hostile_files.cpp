#include "media/decoding/hostile_files.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "media/image/image_codec.h"
#include "media/image/image_fixtures.h"

namespace hmr::media::decoding::testing {
namespace {

void put_be(std::string& out, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}
void put_le(std::string& out, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}
void put_syncsafe(std::string& out, std::uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<char>((value >> shift) & 0x7F));
}

// One full-flushed deflate run of `bytes`, so that runs can be repeated.
std::string deflate_run(z_stream& stream, const std::string& bytes) {
  std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FULL_FLUSH) != Z_OK || stream.avail_in != 0) {
    throw std::runtime_error("deflate failed");
  }
  out.resize(out.size() - stream.avail_out);
  return out;
}

// A zlib stream of the `runs`, each `count` times its bytes, made by deflating
// each run once: after a full flush deflate starts afresh, so a run always
// comes out the same and can be repeated as it is.
std::string zlib_of_runs(const std::vector<std::pair<std::string, std::uint64_t>>& runs) {
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  std::string out;
  uLong adler = adler32(0, nullptr, 0);
  bool first = true;
  for (const auto& [bytes, count] : runs) {
    std::string packed = deflate_run(stream, bytes);
    // Only the stream's first run carries the zlib header.
    const std::string header = first ? packed.substr(0, 2) : std::string();
    if (first) packed.erase(0, 2);
    out += header;
    first = false;
    const uLong run_adler = adler32(adler32(0, nullptr, 0),
                                    reinterpret_cast<const Bytef*>(bytes.data()),
                                    static_cast<uInt>(bytes.size()));
    for (std::uint64_t i = 0; i < count; ++i) {
      out += packed;
      adler = adler32_combine(adler, run_adler, static_cast<z_off_t>(bytes.size()));
    }
  }
  deflateEnd(&stream);
  // A final empty fixed-Huffman block, then the checksum.
  out.push_back(0x03);
  out.push_back(0x00);
  put_be(out, adler, 4);
  return out;
}

std::string zlib_of_prefix_and_zeros(const std::string& prefix, std::uint64_t zeros) {
  constexpr std::uint64_t kRun = 16ull << 20;
  return zlib_of_runs({{prefix, 1}, {std::string(kRun, '\0'), (zeros + kRun - 1) / kRun}});
}

std::string png_chunk(const std::string& kind, const std::string& data) {
  std::string out;
  put_be(out, data.size(), 4);
  const std::string typed = kind + data;
  out += typed;
  put_be(out, crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())), 4);
  return out;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string id3v23_tag(const std::string& frames) {
  std::string tag = "ID3";
  tag.push_back(3);
  tag.push_back(0);
  tag.push_back(0);  // no flags
  put_syncsafe(tag, static_cast<std::uint32_t>(frames.size()));
  return tag + frames;
}

// A little MPEG audio after the tag, so that the file is an MP3 to the reader.
std::string mpeg_frames() {
  std::string frames;
  for (int i = 0; i < 4; ++i) {
    std::string frame("\xFF\xFB\x90\x64", 4);  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz
    frame.resize(417, '\0');
    frames += frame;
  }
  return frames;
}

std::string apic_body(const std::string& picture) {
  std::string body(1, '\0');  // Latin-1
  body += "image/png";
  body.push_back('\0');
  body.push_back(3);  // front cover
  body.push_back('\0');
  return body + picture;
}

}  // namespace

std::string mp3_with_compressed_cover(std::uint64_t inflated_bytes) {
  const std::string prefix = apic_body("");
  const std::string compressed = zlib_of_prefix_and_zeros(prefix, inflated_bytes);
  std::string frame = "APIC";
  put_be(frame, compressed.size() + 4, 4);
  frame.push_back(0);
  frame.push_back(static_cast<char>(0x80));  // compressed
  put_be(frame, static_cast<std::uint32_t>(prefix.size() + inflated_bytes), 4);
  frame += compressed;
  return id3v23_tag(frame) + mpeg_frames();
}

std::string tiff_with_huge_tile() {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  constexpr std::uint32_t kEntries = 11;
  constexpr std::uint32_t kBitsAt = 8 + 2 + kEntries * 12 + 4;
  constexpr std::uint32_t kDataAt = kBitsAt + 6;
  constexpr std::uint32_t kDataBytes = 16 * 16 * 3;
  const Entry entries[kEntries] = {
      {256, 3, 1, 16},          // width
      {257, 3, 1, 16},          // height
      {258, 3, 3, kBitsAt},     // 8, 8, 8 bits
      {259, 3, 1, 1},           // uncompressed
      {262, 3, 1, 2},           // RGB
      {277, 3, 1, 3},           // samples per pixel
      {284, 3, 1, 1},           // chunky
      {322, 4, 1, 65536},       // tile width
      {323, 4, 1, 65536},       // tile length
      {324, 4, 1, kDataAt},     // tile offsets
      {325, 4, 1, kDataBytes},  // tile byte counts
  };
  std::string out = "II";
  put_le(out, 42, 2);
  put_le(out, 8, 4);
  put_le(out, kEntries, 2);
  for (const Entry& entry : entries) {
    put_le(out, entry.tag, 2);
    put_le(out, entry.type, 2);
    put_le(out, entry.count, 4);
    put_le(out, entry.value, entry.type == 3 && entry.count == 1 ? 2 : 4);
    if (entry.type == 3 && entry.count == 1) put_le(out, 0, 2);
  }
  put_le(out, 0, 4);
  for (int i = 0; i < 3; ++i) put_le(out, 8, 2);
  out.append(kDataBytes, '\x40');
  return out;
}

std::string jpeg_with_exif_bomb() {
  constexpr std::uint32_t kBigEntries = 5350;
  constexpr std::uint32_t kEntryBytes = 60000;
  // IFD0 at 8, and the EXIF, GPS and Interoperability pointers and the next
  // IFD all at 8 too.
  std::string tiff = "II";
  put_le(tiff, 42, 2);
  put_le(tiff, 8, 4);
  put_le(tiff, kBigEntries + 3, 2);
  for (std::uint16_t pointer : {0x8769, 0x8825, 0xA005}) {
    put_le(tiff, pointer, 2);
    put_le(tiff, 4, 2);  // LONG
    put_le(tiff, 1, 4);
    put_le(tiff, 8, 4);
  }
  for (std::uint32_t i = 0; i < kBigEntries; ++i) {
    put_le(tiff, 0xC000 + i, 2);
    put_le(tiff, 7, 2);  // UNDEFINED
    put_le(tiff, kEntryBytes, 4);
    put_le(tiff, 8, 4);  // every one at the same offset
  }
  put_le(tiff, 8, 4);  // the next IFD: itself
  std::string segment("\xFF\xE1", 2);
  put_be(segment, 2 + 6 + tiff.size(), 2);
  segment += std::string("Exif\0\0", 6) + tiff;
  const std::string jpeg = text_of(image::testing::jpeg_bytes(
      image::testing::make_picture(16, 16, image::PixelLayout::kRgb8,
                                   [](std::uint32_t, std::uint32_t, int) { return 0.5; })));
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::string png_claiming_11585_square() {
  std::string header;
  put_be(header, 11585, 4);
  put_be(header, 11585, 4);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  // The first rows' worth of zlib data, then nothing.
  std::string raw(4 * 11585 + 1, '\0');
  std::string packed(compressBound(raw.size()), '\0');
  uLongf packed_size = packed.size();
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  packed.resize(packed_size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
         png_chunk("IDAT", packed) + png_chunk("IEND", "");
}

std::string png_turned_at_the_decode_limit() {
  constexpr std::uint32_t kSide = 11585;  // 4 x 11585 x 11585 bytes: just under the limit
  std::string header;
  put_be(header, kSide, 4);
  put_be(header, kSide, 4);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  std::string exif = "II";
  put_le(exif, 42, 2);
  put_le(exif, 8, 4);
  put_le(exif, 1, 2);
  put_le(exif, 0x0112, 2);  // orientation
  put_le(exif, 3, 2);       // SHORT
  put_le(exif, 1, 4);
  put_le(exif, 6, 4);       // turned by 90 degrees
  put_le(exif, 0, 4);
  // Rows of a pattern, 64 of them deflated once and repeated.
  std::string row(1, '\0');
  for (std::uint32_t x = 0; x < 4 * kSide; ++x) row.push_back(static_cast<char>(x * 7));
  std::string rows;
  for (int i = 0; i < 64; ++i) rows += row;
  const std::string idat = zlib_of_runs({{rows, kSide / 64}, {row, kSide % 64}});
  std::string out = std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
                    png_chunk("eXIf", exif);
  for (std::size_t at = 0; at < idat.size(); at += 1 << 20) {
    out += png_chunk("IDAT", idat.substr(at, 1 << 20));
  }
  return out + png_chunk("IEND", "");
}

}  // namespace hmr::media::decoding::testing
