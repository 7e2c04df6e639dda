// JPEG headers that jpeg_read_header accepts but libjpeg refuses once
// decompression starts: table selectors out of range, tables never defined,
// over-full Huffman code spaces, sampling factors it cannot decode. The 1/8
// path reads these fields before libjpeg has checked them; it must decline
// them, so that the codec gives libjpeg's own refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "image_fixtures.h"
#include "libjpeg_reference.h"
#include "media/image/byte_input.h"
#include "media/image/codec_internal.h"

namespace hmr::media::image {
namespace {

using testing::Bytes;

double detailed(std::uint32_t x, std::uint32_t y, int c) {
  const std::uint32_t hash =
      (x * 73856093u) ^ (y * 19349663u) ^ (static_cast<std::uint32_t>(c) * 83492791u);
  return 0.5 + 0.3 * std::sin(x / 3.0 + c) * std::cos(y / 2.0) + (hash % 100) / 500.0;
}

// A 4:4:4 colour file with libjpeg's standard tables: DC and AC tables 0 for
// luma, 1 for chroma; quantisation tables 0 and 1.
Bytes colour_jpeg() {
  const testing::JpegWriteOptions options{.quality = 90, .luma_h = 1, .luma_v = 1};
  return testing::libjpeg_encode(testing::make_picture(32, 24, PixelLayout::kRgb8, detailed),
                                 options);
}

// The offset of the FF byte of the first segment with `marker` (and, for
// DHT, with class and table byte `dht_table`) in a well-formed file.
std::size_t segment(const Bytes& jpeg, std::uint8_t marker, int dht_table = -1) {
  for (std::size_t i = 2; i + 4 < jpeg.size();) {
    if (jpeg[i + 1] == marker && (dht_table < 0 || jpeg[i + 4] == dht_table)) return i;
    i += 2 + ((std::size_t{jpeg[i + 2]} << 8) | jpeg[i + 3]);
  }
  throw std::runtime_error("no such segment");
}

constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kSos = 0xDA;

// Fields of component `c`: SOF holds id, sampling (H << 4 | V) and the
// quantisation selector; SOS holds id and the Huffman selectors (DC << 4 | AC).
std::uint8_t& sof_sampling(Bytes& jpeg, int c) { return jpeg[segment(jpeg, kSof0) + 11 + 3 * c]; }
std::uint8_t& sof_quant(Bytes& jpeg, int c) { return jpeg[segment(jpeg, kSof0) + 12 + 3 * c]; }
std::uint8_t& sos_tables(Bytes& jpeg, int c) { return jpeg[segment(jpeg, kSos) + 6 + 2 * c]; }

// New code counts for lengths 1..16 of one DHT table; the total, which
// libjpeg's header reader checks against the segment, stays the same.
void set_code_counts(Bytes& jpeg, int table, std::initializer_list<int> counts) {
  const std::size_t at = segment(jpeg, kDht, table) + 5;
  int old_total = 0;
  int new_total = 0;
  for (int i = 0; i < 16; ++i) old_total += jpeg[at + i];
  int i = 0;
  for (int count : counts) {
    jpeg[at + i++] = static_cast<std::uint8_t>(count);
    new_total += count;
  }
  for (; i < 16; ++i) jpeg[at + i] = 0;
  if (new_total != old_total) throw std::logic_error("counts must keep the total");
}

struct Hostile {
  const char* name;
  std::function<void(Bytes&)> patch;
};

const Hostile kHostile[] = {
    // Luma DC has 12 codes; three of them one bit long do not fit.
    {"DC table with three 1-bit codes",
     [](Bytes& j) { set_code_counts(j, 0x00, {3, 1, 2, 1, 1, 1, 1, 1, 1}); }},
    // Luma AC has 162 codes: 150 one bit long would fill 150 x 512 entries.
    {"AC table with 150 1-bit codes", [](Bytes& j) { set_code_counts(j, 0x10, {150, 12}); }},
    {"AC table with 8 2-bit codes", [](Bytes& j) { set_code_counts(j, 0x10, {0, 8, 154}); }},
    // Two 2-bit codes after one 1-bit code take the all-ones code, which
    // libjpeg keeps free.
    {"a length's codes use up its space", [](Bytes& j) { set_code_counts(j, 0x00, {1, 2, 9}); }},
    {"SOS DC selector 4", [](Bytes& j) { sos_tables(j, 0) = 0x40; }},
    {"SOS selectors 0x44", [](Bytes& j) { sos_tables(j, 0) = 0x44; }},
    {"SOS selectors 0xFF", [](Bytes& j) { sos_tables(j, 1) = 0xFF; }},
    {"SOS AC selector 7", [](Bytes& j) { sos_tables(j, 2) = 0x17; }},
    {"SOS DC table 2, never defined", [](Bytes& j) { sos_tables(j, 1) = 0x21; }},
    {"SOS AC table 3, never defined", [](Bytes& j) { sos_tables(j, 0) = 0x03; }},
    {"SOF quantisation selector 255", [](Bytes& j) { sof_quant(j, 0) = 0xFF; }},
    {"SOF quantisation selector 4", [](Bytes& j) { sof_quant(j, 2) = 4; }},
    {"SOF quantisation table 3, never defined", [](Bytes& j) { sof_quant(j, 1) = 3; }},
    {"18 blocks in an MCU", [](Bytes& j) { sof_sampling(j, 0) = 0x44; }},
    {"fractional sampling (3 against 2)",
     [](Bytes& j) {
       sof_sampling(j, 0) = 0x31;
       sof_sampling(j, 1) = 0x21;
       sof_sampling(j, 2) = 0x21;
     }},
};

TEST(JpegHostileTables, TheOneEighthPathDeclinesAndLibjpegRefuses) {
  for (const Hostile& hostile : kHostile) {
    Bytes jpeg = colour_jpeg();
    hostile.patch(jpeg);
    SCOPED_TRACE(hostile.name);
    std::string libjpeg_text;
    ASSERT_FALSE(testing::libjpeg_eighth(jpeg, &libjpeg_text)) << "the fixture must be refused";
    ASSERT_TRUE(read_image_header(jpeg, std::nullopt)) << "the header alone must be accepted";

    MemoryInput dc_input(jpeg);
    EXPECT_FALSE(detail::decode_jpeg_dc_scaled(dc_input, {1, 1}));
    MemoryInput codec_input(jpeg);
    Result<Image> codec = detail::decode_jpeg(codec_input, {1, 1});
    ASSERT_FALSE(codec);
    EXPECT_EQ(codec.error(), "JPEG image could not be decoded: " + libjpeg_text);
    // A file's thumbnail and an MP3 cover's take this path.
    Result<EncodedImage> thumbnail =
        make_file_thumbnail(testing::write_temp_file("hostile.jpg", jpeg), 16);
    ASSERT_FALSE(thumbnail);
    EXPECT_EQ(thumbnail.error(), codec.error());
    Result<EncodedImage> cover = make_bytes_thumbnail(jpeg, 16);
    ASSERT_FALSE(cover);
    EXPECT_EQ(cover.error(), codec.error());
  }
}

TEST(JpegHostileTables, ValidSelectorsToAnotherComponentsTablesStillDecode) {
  // Chroma pointed at the luma tables: odd but valid, so both decode, alike.
  Bytes jpeg = colour_jpeg();
  sos_tables(jpeg, 1) = 0x00;
  sos_tables(jpeg, 2) = 0x01;
  sof_quant(jpeg, 2) = 0;
  std::optional<Image> reference = testing::libjpeg_eighth(jpeg);
  ASSERT_TRUE(reference);
  MemoryInput input(jpeg);
  std::optional<Image> fast = detail::decode_jpeg_dc_scaled(input, {1, 1});
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->pixels, reference->pixels);
}

}  // namespace
}  // namespace hmr::media::image
