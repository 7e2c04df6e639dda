// The codec's own EXIF orientation reader: a table of blocks, each checked
// against the expected value and against libexif wherever libexif reads one,
// and a hostile block that libexif would copy 1.6 GB out of.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "allocation_meter.h"
#include "image_fixtures.h"
#include "libexif_reference.h"
#include "media/image/codec_internal.h"

namespace hmr::media::image {
namespace {

using testing::Bytes;

struct Field {
  std::uint16_t tag, type;
  std::uint32_t count, value;  // value: the entry's last four bytes
};

// Writes a TIFF block in either byte order.
class BlockWriter {
 public:
  explicit BlockWriter(bool big_endian) : big_endian_(big_endian) {}
  void u16(std::uint32_t v) {
    const auto hi = static_cast<std::uint8_t>(v >> 8);
    const auto lo = static_cast<std::uint8_t>(v);
    if (big_endian_) {
      bytes.insert(bytes.end(), {hi, lo});
    } else {
      bytes.insert(bytes.end(), {lo, hi});
    }
  }
  void u32(std::uint32_t v) {
    u16(big_endian_ ? v >> 16 : v & 0xFFFF);
    u16(big_endian_ ? v & 0xFFFF : v >> 16);
  }
  // A SHORT held in an entry's four value bytes sits in their first two.
  static std::uint32_t inline_short(bool big_endian, std::uint16_t v) {
    return big_endian ? std::uint32_t{v} << 16 : v;
  }
  Bytes bytes;

 private:
  bool big_endian_;
};

// Header, then IFD0 at offset 8 with `fields` (`count` overrides the entry
// count), a next-IFD offset, then `tail`.
Bytes tiff_block(bool big_endian, const std::vector<Field>& fields, int count = -1,
                 const Bytes& tail = {}) {
  BlockWriter w(big_endian);
  w.bytes = big_endian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
  w.u16(42);
  w.u32(8);
  w.u16(count >= 0 ? static_cast<std::uint32_t>(count) : static_cast<std::uint32_t>(fields.size()));
  for (const Field& f : fields) {
    w.u16(f.tag);
    w.u16(f.type);
    w.u32(f.count);
    w.u32(f.value);
  }
  w.u32(0);
  w.bytes.insert(w.bytes.end(), tail.begin(), tail.end());
  return w.bytes;
}

Bytes with_prefix(const Bytes& block) {
  Bytes out = {'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;

Field orientation(bool big_endian, std::uint16_t value) {
  return {kOrientation, kShort, 1, BlockWriter::inline_short(big_endian, value)};
}

struct Case {
  std::string name;
  Bytes block;
  std::optional<int> expected;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  for (bool be : {false, true}) {
    const std::string order = be ? "MM " : "II ";
    for (int v = 1; v <= 8; ++v) {
      out.push_back({order + "value " + std::to_string(v), tiff_block(be, {orientation(be, v)}), v});
    }
    out.push_back({order + "value 0", tiff_block(be, {orientation(be, 0)}), std::nullopt});
    out.push_back({order + "value 9", tiff_block(be, {orientation(be, 9)}), std::nullopt});
    out.push_back({order + "after other tags",
                   tiff_block(be, {{0x0100, kLong, 1, 640}, {0x010F, 2, 4, 0}, orientation(be, 6)}),
                   6});
    out.push_back({order + "as a LONG", tiff_block(be, {{kOrientation, kLong, 1, 6}}), std::nullopt});
    out.push_back({order + "no values", tiff_block(be, {{kOrientation, kShort, 0, 0}}), std::nullopt});
    // Three values do not fit the entry: they lie at the offset it holds.
    {
      BlockWriter tail(be);
      tail.u16(3);
      tail.u16(1);
      tail.u16(1);
      out.push_back({order + "three values at an offset",
                     tiff_block(be, {{kOrientation, kShort, 3, 8 + 2 + 12 + 4}}, -1, tail.bytes), 3});
    }
    out.push_back({order + "values past the block",
                   tiff_block(be, {{kOrientation, kShort, 3, 4000}}), std::nullopt});
    out.push_back({order + "a damaged entry, then a whole one",
                   tiff_block(be, {{kOrientation, kShort, 3, 4000}, orientation(be, 8)}), 8});
    out.push_back({order + "an unknown type, then a whole one",
                   tiff_block(be, {{kOrientation, 99, 1, 0}, orientation(be, 5)}), 5});
    out.push_back({order + "the first whole one decides",
                   tiff_block(be, {orientation(be, 2), orientation(be, 7)}), 2});
    out.push_back({order + "a count past the block, the entry inside",
                   tiff_block(be, {orientation(be, 4)}, 60000), 4});
    Bytes cut = tiff_block(be, {{0x0100, kLong, 1, 1}, orientation(be, 4)});
    cut.resize(8 + 2 + 12 + 11);
    out.push_back({order + "the entry cut off", cut, std::nullopt});
    Bytes far = tiff_block(be, {orientation(be, 6)});
    far[be ? 7 : 4] = 0x70;  // IFD0 at an offset past the block
    out.push_back({order + "IFD0 past the block", far, std::nullopt});
  }
  out.push_back({"unknown byte order", Bytes{'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}, std::nullopt});
  Bytes wrong_magic = tiff_block(false, {orientation(false, 6)});
  wrong_magic[2] = 43;
  out.push_back({"wrong magic number", wrong_magic, std::nullopt});
  out.push_back({"empty", Bytes{}, std::nullopt});
  out.push_back({"header only", Bytes{'I', 'I', 42, 0}, std::nullopt});
  // Only IFD0 counts: the tag in the EXIF IFD or in IFD1 is not read.
  {
    BlockWriter sub(false);
    sub.u16(1);
    for (std::uint32_t v : {std::uint32_t{kOrientation} | std::uint32_t{kShort} << 16, 1u, 6u}) {
      sub.u32(v);
    }
    sub.u32(0);
    out.push_back({"in the EXIF IFD only",
                   tiff_block(false, {{0x8769, kLong, 1, 8 + 2 + 12 + 4}}, -1, sub.bytes),
                   std::nullopt});
    Bytes ifd1 = tiff_block(false, {{0x0100, kLong, 1, 1}}, -1, sub.bytes);
    ifd1[8 + 2 + 12] = 8 + 2 + 12 + 4;  // IFD0's next IFD
    out.push_back({"in IFD1 only", ifd1, std::nullopt});
  }
  return out;
}

TEST(ExifOrientation, ReadsIfd0AsLibexifDoes) {
  for (const Case& c : cases()) {
    for (bool prefixed : {false, true}) {
      SCOPED_TRACE(c.name + (prefixed ? " (JPEG)" : " (PNG)"));
      const Bytes block = prefixed ? with_prefix(c.block) : c.block;
      const std::optional<Orientation> own = detail::orientation_from_exif(block);
      ASSERT_EQ(own.has_value(), c.expected.has_value());
      if (own) {
        EXPECT_EQ(static_cast<int>(*own), *c.expected);
      }
      const std::optional<Orientation> reference = testing::libexif_orientation(block);
      if (own && reference) {
        EXPECT_EQ(*own, *reference);
      }
    }
  }
}

// 5,350 entries naming 60,000 bytes at one offset, and IFD0 naming itself as
// its next IFD and as the EXIF, GPS and interoperability IFDs: libexif copies
// the 60,000 bytes for every entry, once per IFD it loads.
Bytes hostile_block() {
  std::vector<Field> fields;
  fields.push_back({0x8769, kLong, 1, 8});
  fields.push_back({0x8825, kLong, 1, 8});
  fields.push_back({0xA005, kLong, 1, 8});
  // Tags libexif does not know, each kept as an entry of its own.
  for (std::uint16_t tag = 0x1000; fields.size() < 5349; ++tag) fields.push_back({tag, 7, 60000, 8});
  fields.push_back(orientation(false, 6));
  Bytes block = tiff_block(false, fields);
  block[block.size() - 4] = 8;  // next IFD: IFD0 itself
  return block;
}

TEST(ExifOrientation, AHostileBlockCostsOnePassOverIfd0) {
  const Bytes block = hostile_block();
  ASSERT_LT(block.size() + 8, 65536u) << "must fit a JPEG segment";
  // The JPEG carries it as its APP1 segment, right after SOI.
  const Bytes plain = testing::jpeg_bytes(testing::marked_picture(40, 30));
  Bytes jpeg(plain.begin(), plain.begin() + 2);
  const std::size_t length = block.size() + 6 + 2;
  jpeg.insert(jpeg.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length)});
  const Bytes segment = with_prefix(block);
  jpeg.insert(jpeg.end(), segment.begin(), segment.end());
  jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());

  testing::AllocationMeter meter;
  Result<ImageHeader> header = read_image_header(jpeg, std::nullopt);
  ASSERT_TRUE(header) << header.error();
  EXPECT_EQ(header->orientation, Orientation::kRotate90);
  if (testing::AllocationMeter::available()) {
    // libjpeg's pools, the saved segment and the source buffer.
    EXPECT_LE(meter.peak(), std::size_t{2} << 20);
  }
}

}  // namespace
}  // namespace hmr::media::image
