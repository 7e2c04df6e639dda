/*
 * Checks how much work a picture would give a decoder, as read from its bytes without decoding:
 * the canvas of a GIF, the frames of an animated PNG and the scans of a JPEG. Small pictures are
 * built or damaged byte by byte, and load_of takes them through the header and then the load,
 * since the load needs the header. JPEG counts are held against libjpeg's own. Later tests feed
 * the same bytes from memory and from a file, then drive the block-wise cursor beneath the walks
 * over block edges, past the end and into a failing read.
 */
#include "media/image/engine_load.h"
#include "media/image/byte_cursor.h"
#include "media/image/engine_walks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "image_fixtures.h"
#include "libjpeg_reference.h"
#include "stored_picture_fixtures.h"

namespace hmr::media::image {
namespace {

using testing::Bytes;
using testing::GifFrame;

// Uses EXPECT rather than ASSERT because a function that returns a value cannot hold a fatal
// assertion. After a failure it returns an empty load instead of dereferencing an error, so the
// remaining cases still run.
EngineLoad load_of(const Bytes& bytes) {
  Result<ImageHeader> header = read_image_header(bytes, std::nullopt);
  EXPECT_TRUE(header) << header.error();
  if (!header) return {};
  Result<EngineLoad> load = read_engine_load(bytes, *header);
  EXPECT_TRUE(load) << load.error();
  return load ? *load : EngineLoad{};
}

// Takes its own copy, so the caller's bytes stay whole. A length beyond the size would pad with
// zeros rather than cut.
Bytes cut(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

Bytes joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(EngineLoad, AGifsCanvasIsItsScreenGrownToEveryFrame) {
  const Bytes one_big = testing::gif_with_frames(1, 1, {{0, 0, 23000, 23000}});
  // The second frame ends at 100 + 10 across and 50 + 10 down, which gives the expected 110 x 60.
  const Bytes placed = testing::gif_with_frames(20, 20, {{5, 5, 10, 10}, {100, 50, 10, 10}});
  const Bytes inside = testing::gif_with_frames(20, 20, {{0, 0, 20, 20}, {2, 3, 4, 5}});
  // After a byte that starts no block, browsers stop reading: the frame there is never drawn.
  Bytes stray = testing::gif_with_frames(20, 20, {{0, 0, 1, 1}});
  // Overwrites the last byte, so the walk meets 0x99 where a block should start; the 500 x 500
  // frame joined after it must not grow the canvas.
  stray.back() = 0x99;
  stray = joined(stray, testing::gif_with_frames(20, 20, {{0, 0, 500, 500}}));
  // A comment of ',' bytes and a local colour table full of them hold no descriptor.
  Bytes commented = testing::gif_with_frames(20, 20, {});
  // Drops the trailer so that more blocks can follow.
  commented.pop_back();
  commented = joined(commented, {0x21, 0xFE, 0x03, ',', ',', ',', 0x00});
  // A frame of 30 x 10 at the origin. Flags 0x80 announce a local table of two colours, the six
  // ',' bytes joined next. Each side grows on its own: 30 beats 20, 10 does not, hence 30 x 20.
  commented = joined(commented, {0x2C, 0, 0, 0, 0, 30, 0, 10, 0, 0x80});
  commented = joined(commented, {',', ',', ',', ',', ',', ','});
  commented = joined(commented, {0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
  const Bytes two_frames = testing::gif_with_frames(10, 10, {{0, 0, 5, 5}, {0, 0, 300, 200}});
  const struct {
    const char* name;
    Bytes gif;
    Size canvas;
  } cases[] = {
      {"one big frame", one_big, {23000, 23000}},
      {"frames placed past the screen", placed, {110, 60}},
      {"frames inside", inside, {20, 20}},
      {"a frame after a stray byte", stray, {20, 20}},
      {"a comment and a colour table", commented, {30, 20}},
      {"cut in the second descriptor", cut(two_frames, two_frames.size() - 12), {10, 10}},
      {"cut in the second frame's data", cut(two_frames, two_frames.size() - 3), {300, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineLoad load = load_of(c.gif);
    EXPECT_EQ(load.canvas, c.canvas);
    EXPECT_EQ(load.frames, 1u) << "GIF frames are not counted";
    EXPECT_EQ(load.scans, 0u);
  }
}

TEST(EngineLoad, AnAnimatedPngCountsItsFrames) {
  const Bytes still = testing::png_of_zeros(16, 12, 8, 2);
  // The first chunk after the 8-byte signature and the 25-byte IHDR chunk starts at 33, and its
  // type follows the 4-byte length, so at 37.
  Bytes frames_without_control = testing::animated_png(still, 3, 3);
  // acTL renamed: a browser shows the still picture and reads no fcTL.
  std::memcpy(&frames_without_control[33 + 4], "abCD", 4);
  // A chunk whose length no PNG may have ends the walk: the fcTL chunks after it are not read.
  Bytes broken = testing::animated_png(still, 2, 5);
  const std::size_t data_type = std::string(broken.begin(), broken.end()).find("IDAT");
  // Reads only the low two bytes of the big-endian length; the assertion below makes sure the high
  // two are zero.
  const std::size_t data_length = (std::size_t{broken[data_type - 2]} << 8) | broken[data_type - 1];
  ASSERT_EQ(broken[data_type - 4] | broken[data_type - 3], 0);
  // Steps over the type, the data and the 4-byte checksum, so the insertion falls exactly between
  // two chunks.
  const std::size_t after_data = data_type + 4 + data_length + 4;
  broken.insert(broken.begin() + static_cast<std::ptrdiff_t>(after_data),
                {0x80, 0, 0, 0, 't', 'E', 'X', 't'});
  // With acTL present, the larger of the declared and the stored count is expected; without it,
  // one frame. In the last case only one fcTL comes before the bad length, so the declared 2 wins,
  // where the unbroken file gives 5.
  const struct {
    const char* name;
    Bytes png;
    std::uint64_t frames;
  } cases[] = {
      {"still", still, 1},
      {"declared 3000, one stored", testing::animated_png(still, 3000, 1), 3000},
      {"declared and stored alike", testing::animated_png(still, 4, 4), 4},
      {"declared 0, five stored", testing::animated_png(still, 0, 5), 5},
      {"declared 2, five stored", testing::animated_png(still, 2, 5), 5},
      {"fcTL without acTL", frames_without_control, 1},
      {"a length past 2^31 after the first frame", broken, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineLoad load = load_of(c.png);
    EXPECT_EQ(load.frames, c.frames);
    EXPECT_EQ(load.canvas, (Size{16, 12}));
  }
}

// Repeatable values from 0 to 1: the unsigned products wrap, and the remainder of at most 250 is
// divided by 250.0. For x = 0, y = 0, c = 1 it is 977 % 251 = 224, so 0.896.
double noise(std::uint32_t x, std::uint32_t y, int c) {
  return ((x * 2654435761u) ^ (y * 40503u) ^ (c * 977u)) % 251 / 250.0;
}

TEST(EngineLoad, AJpegCountsItsScansAsLibjpegReadsThem) {
  const Image photo = testing::make_picture(96, 64, PixelLayout::kRgb8, noise);
  testing::JpegWriteOptions progressive;
  progressive.progressive = true;
  testing::JpegWriteOptions restarts = progressive;
  restarts.restart_interval = 1;
  const Bytes stepped = testing::libjpeg_encode(photo, progressive);
  const Bytes gray = testing::libjpeg_encode(
      testing::make_picture(40, 30, PixelLayout::kL8, noise), progressive);
  // Bytes that are no marker before the first SOS: libjpeg passes over them.
  Bytes junk = stepped;
  for (std::size_t i = 2; i + 1 < junk.size(); ++i) {
    if (junk[i] == 0xFF && junk[i + 1] == 0xDA) {
      // The 0xD9 follows 0x00, not 0xFF, so it is no end marker and must not stop the count.
      junk.insert(junk.begin() + static_cast<std::ptrdiff_t>(i), {0x12, 0x34, 0x00, 0xD9});
      break;
    }
  }
  // A thumbnail inside APP1 and scans after EOI are not the picture's.
  Bytes embedded = {0xFF, 0xD8, 0xFF, 0xE1};
  const Bytes inner = testing::with_scans(stepped, 40);
  // A segment's length counts its own two bytes, hence + 2. It has 16 bits, so the inner picture
  // must stay below 65534 bytes.
  embedded.push_back(static_cast<std::uint8_t>((inner.size() + 2) >> 8));
  embedded.push_back(static_cast<std::uint8_t>(inner.size() + 2));
  embedded = joined(embedded, inner);
  // Leaves out the two start bytes of the outer picture, which already open the embedded one.
  embedded = joined(embedded, Bytes(stepped.begin() + 2, stepped.end()));
  // A reserved code (no length) before a restart marker: libjpeg's resync passes over it and
  // the bytes after it, up to the restart, and reads every scan after.
  Bytes reserved = testing::with_scans(testing::libjpeg_encode(photo, restarts), 30);
  // Yields the index of the 0xDA of the tenth scan marker, as the loop steps once more after
  // finding it. There is no bounds check: the picture must hold at least ten scans, and it was
  // built with 30.
  const std::size_t tenth_scan = [&] {
    std::size_t at = 0;
    for (int found = 0; found < 10; ++at) found += reserved[at] == 0xFF && reserved[at + 1] == 0xDA;
    return at;
  }();
  for (std::size_t i = tenth_scan; i + 1 < reserved.size(); ++i) {
    if (reserved[i] == 0xFF && reserved[i + 1] >= 0xD0 && reserved[i + 1] <= 0xD7) {
      // Taken for a segment length, 0xF508 would jump 62728 bytes and could swallow scans that
      // libjpeg reads.
      reserved.insert(reserved.begin() + static_cast<std::ptrdiff_t>(i), {0xFF, 0x26, 0xF5, 0x08});
      break;
    }
  }
  const struct {
    const char* name;
    Bytes jpeg;
    std::uint64_t scans;  // 0: as libjpeg counts
  } cases[] = {
      {"baseline", testing::jpeg_bytes(testing::marked_picture(40, 30)), 1},
      {"progressive", stepped, 0},
      {"progressive gray", gray, 0},
      {"progressive with restarts", testing::libjpeg_encode(photo, restarts), 0},
      {"100 scans", testing::with_scans(stepped, 100), 100},
      {"150 scans: counted until past the limit", testing::with_scans(stepped, 150), 101},
      {"junk before a scan", junk, 0},
      {"a thumbnail with 40 scans in APP1", embedded, 0},
      {"scans after EOI", joined(stepped, testing::with_scans(stepped, 50)), 0},
      {"cut short", cut(testing::with_scans(stepped, 30), stepped.size() + 10), 0},
      {"a reserved code in a scan with restarts", reserved, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<int> libjpeg = testing::libjpeg_scan_count(c.jpeg, 1000);
    ASSERT_TRUE(libjpeg);
    const EngineLoad load = load_of(c.jpeg);
    EXPECT_EQ(load.scans, c.scans ? c.scans : static_cast<std::uint64_t>(*libjpeg));
    // Also true for the cases marked 0. It leaves out the 150-scan case, where the walk stops at
    // 101 and libjpeg's count is not expected to match.
    if (c.scans <= kMaxJpegScans) {
      EXPECT_EQ(load.scans, static_cast<std::uint64_t>(*libjpeg));
    }
    EXPECT_EQ(load.canvas, (Size{read_image_header(c.jpeg, std::nullopt)->width,
                                 read_image_header(c.jpeg, std::nullopt)->height}));
  }
  // Guards the cases above: with a single scan in the source picture, comparing the counts would
  // prove little.
  EXPECT_GT(load_of(stepped).scans, 5u) << "libjpeg's progression has several scans";
}

TEST(EngineLoad, AFileReadsAsItsBytesAcrossBlocks) {
  // Far over one 64 KiB block of the walk, with markers on many block boundaries.
  const Image photo = testing::make_picture(700, 500, PixelLayout::kRgb8, noise);
  testing::JpegWriteOptions progressive;
  progressive.progressive = true;
  progressive.quality = 95;
  const Bytes jpeg = testing::with_scans(testing::libjpeg_encode(photo, progressive), 60);
  ASSERT_GT(jpeg.size(), 20u * 65536);
  // 20000 frames of 19 bytes fill over five blocks. 65536 leaves 5 when divided by 19, so each
  // block edge cuts a frame at another place.
  const Bytes gif = testing::gif_with_frames(
      4, 4, std::vector<GifFrame>(20000, GifFrame{}));  // a frame on every 19 bytes
  const Bytes apng = testing::animated_png(testing::png_of_zeros(300, 200, 8, 6), 2, 900);
  const struct {
    const char* name;
    Bytes bytes;
    EngineLoad load;
  } cases[] = {
      {"jpeg.jpg", jpeg, {{700, 500}, 1, 60}},
      {"gif.gif", joined(cut(gif, gif.size() - 1),
                         {0x2C, 0, 0, 0, 0, 9, 0, 7, 0, 0, 0x02, 0x01, 0x00, 0x00, 0x3B}),
       {{9, 7}, 1, 0}},
      {"apng.png", apng, {{300, 200}, 900, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineLoad in_memory = load_of(c.bytes);
    Result<ImageReader> reader = open_image_reader(testing::write_temp_file(c.name, c.bytes));
    ASSERT_TRUE(reader) << reader.error();
    Result<ImageHeader> header = reader->read_header();
    ASSERT_TRUE(header) << header.error();
    // The header has already been read from this reader, so the load must come out right whatever
    // position that left.
    Result<EngineLoad> from_file = read_engine_load(*reader, *header);
    ASSERT_TRUE(from_file) << from_file.error();
    for (const EngineLoad& load : {in_memory, *from_file}) {
      EXPECT_EQ(load.canvas, c.load.canvas);
      EXPECT_EQ(load.frames, c.load.frames);
      EXPECT_EQ(load.scans, c.load.scans);
    }
  }
}

// A source that fails every read from `failing_at` on, as a file on a broken disk does.
class FailingInput final : public Input {
 public:
  FailingInput(std::span<const std::uint8_t> bytes, std::uint64_t failing_at)
      : memory_(bytes), failing_at_(failing_at) {}
  // Hands out what lies before the failing position first and reports the error only on the next
  // read: with failing_at 70000, a read of 100 bytes at 69990 gives 10. The check before the
  // subtraction keeps it from wrapping.
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (memory_.tell() >= failing_at_) return Error{"Input/output error (os error 5)"};
    const std::uint64_t before_failing = failing_at_ - memory_.tell();
    return memory_.read(out.first(std::min<std::uint64_t>(out.size(), before_failing)));
  }
  Status seek(std::uint64_t position) override { return memory_.seek(position); }
  std::uint64_t tell() const override { return memory_.tell(); }
  Result<std::uint64_t> size() override { return memory_.size(); }

 private:
  MemoryInput memory_;
  std::uint64_t failing_at_;
};

TEST(ByteCursor, ReadsSkipsAndSearchesAcrossBlocksUpToTheEnd) {
  Bytes bytes(200000);
  // 251 does not divide the block size: 65536 % 251 is 25, so a byte taken from the wrong block
  // shows up as a wrong value.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  MemoryInput input(bytes);
  ByteCursor cursor(input);
  EXPECT_EQ(cursor.next(), 0);
  cursor.skip(65534);  // to the last byte of the first block
  EXPECT_EQ(cursor.position(), 65535u);
  std::array<std::uint8_t, 3> across{};
  ASSERT_TRUE(cursor.read(across));  // one byte of the first block, two of the next
  EXPECT_EQ(across, (std::array<std::uint8_t, 3>{65535 % 251, 65536 % 251, 65537 % 251}));
  ASSERT_TRUE(cursor.skip_to(250));  // the next 250 lies a block further on
  // The search stops on the byte found, not after it. 65538 % 251 is 27, so the next 250 is 223
  // bytes on, at 65761.
  EXPECT_EQ(cursor.position(), 65538u + (250 + 251 - 65538 % 251) % 251);
  cursor.skip(200000 - cursor.position() - 1);
  EXPECT_EQ(cursor.next(), (200000 - 1) % 251);
  EXPECT_EQ(cursor.next(), std::nullopt);
  EXPECT_FALSE(cursor.skip_to(0));
  // Reaching the end is not a failure; only a read error is.
  EXPECT_FALSE(cursor.failure());

  // Past the end, and past what a position can hold: the data ends there.
  MemoryInput again(bytes);
  ByteCursor far(again);
  far.skip(300000);
  EXPECT_EQ(far.next(), std::nullopt);
  MemoryInput once_more(bytes);
  ByteCursor overflowing(once_more);
  overflowing.next();
  // From position 1, a plain sum would wrap to 0 and next() would return the first byte again.
  overflowing.skip(std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(overflowing.next(), std::nullopt);
  std::array<std::uint8_t, 1> one{};
  EXPECT_FALSE(overflowing.read(one));

  // A failed read ends the data too, and is kept for the walk's caller.
  FailingInput failing(bytes, 70000);
  ByteCursor broken(failing);
  // The ten readable bytes left hold 212 to 221, so the search for 0 must run into the failing
  // read.
  broken.skip(69990);
  EXPECT_FALSE(broken.skip_to(0)) << "the next 0 would be at 70028";
  EXPECT_EQ(broken.position(), 70000u);
  ASSERT_TRUE(broken.failure());
  EXPECT_EQ(broken.failure()->text, "Input/output error (os error 5)");
  FailingInput failing_again(bytes, 70000);
  // The values stop at 250, so there is no 0xFF and thus no marker before the failing position.
  Result<EngineLoad> load = detail::walk_jpeg_segments(failing_again, {1, 1});
  ASSERT_FALSE(load) << "a walk ends with the read error, not with a load";
  EXPECT_EQ(load.error(), "Input/output error (os error 5)");
}

}  // namespace
}  // namespace hmr::media::image
