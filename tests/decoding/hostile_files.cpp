#include "decoding/hostile_files.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "media/image/image_codec.h"
#include "media_image/image_fixtures.h"
#include "media_image/libjpeg_reference.h"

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

// A zlib stream of `prefix` then `zeros` zero bytes, made from one repeated
// run (after a full flush deflate starts afresh, so a run of zeros always
// comes out the same).
std::string zlib_of_prefix_and_zeros(const std::string& prefix, std::uint64_t zeros) {
  constexpr std::uint64_t kRun = 16ull << 20;
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  std::string out = deflate_run(stream, prefix);
  uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(prefix.data()),
                        static_cast<uInt>(prefix.size()));
  const std::string run = deflate_run(stream, std::string(kRun, '\0'));
  deflateEnd(&stream);
  const uLong run_adler = adler32(adler32(0, nullptr, 0),
                                  reinterpret_cast<const Bytef*>(std::string(kRun, '\0').data()),
                                  static_cast<uInt>(kRun));
  for (std::uint64_t done = 0; done < zeros; done += kRun) {
    out += run;
    adler = adler32_combine(adler, run_adler, static_cast<z_off_t>(kRun));
  }
  // A final empty fixed-Huffman block, then the checksum.
  out.push_back(0x03);
  out.push_back(0x00);
  put_be(out, adler, 4);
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

std::string mp3_with_cover(const std::string& cover) {
  const std::string body = apic_body(cover);
  std::string frame = "APIC";
  put_be(frame, body.size(), 4);
  frame.push_back(0);
  frame.push_back(0);
  return id3v23_tag(frame + body) + mpeg_frames();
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
  auto chunk = [](const std::string& kind, const std::string& data) {
    std::string out;
    put_be(out, data.size(), 4);
    const std::string typed = kind + data;
    put_be(out, crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())), 4);
    return out.substr(0, 4) + typed + out.substr(4);
  };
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
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
         chunk("IEND", "");
}

std::string jpeg_with_repeated_scan(std::uint32_t width, std::uint32_t height, int repeats) {
  image::testing::JpegWriteOptions options;
  options.progressive = true;
  const std::vector<std::uint8_t> jpeg = image::testing::libjpeg_encode(
      image::testing::make_picture(width, height, image::PixelLayout::kL8,
                                   [](std::uint32_t, std::uint32_t, int) { return 0.5; }),
      options);
  const std::string bytes = text_of(jpeg);
  const std::size_t last_scan = bytes.rfind("\xFF\xDA");
  const std::size_t end = bytes.rfind("\xFF\xD9");
  if (last_scan == std::string::npos || end == std::string::npos || end < last_scan) {
    throw std::runtime_error("no scan");
  }
  const std::string scan = bytes.substr(last_scan, end - last_scan);
  std::string out = bytes.substr(0, end);
  for (int i = 0; i < repeats; ++i) out += scan;
  return out + "\xFF\xD9";
}

}  // namespace hmr::media::decoding::testing
