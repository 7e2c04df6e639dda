// Small files that would make a decoder do far more work, or allocate far
// more, than the picture they show: each is refused before that work, or
// decoded with only the work the picture needs. Work is counted in bytes
// read from the input and bytes allocated, never in time.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "allocation_meter.h"
#include "image_fixtures.h"
#include "libjpeg_reference.h"
#include "media/image/byte_input.h"
#include "media/image/codec_internal.h"

namespace hmr::media::image {
namespace {

using testing::AllocationMeter;
using testing::Bytes;
using testing::put_be32;
using testing::put_le16;
using testing::put_le32;

constexpr std::size_t kMiB = 1024 * 1024;

// Counts the bytes a decoder reads.
class CountingInput final : public Input {
 public:
  explicit CountingInput(std::span<const std::uint8_t> bytes) : inner_(bytes) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    Result<std::size_t> got = inner_.read(out);
    if (got) bytes_read += *got;
    return got;
  }
  Status seek(std::uint64_t position) override { return inner_.seek(position); }
  std::uint64_t tell() const override { return inner_.tell(); }
  Result<std::uint64_t> size() override { return inner_.size(); }
  std::uint64_t bytes_read = 0;

 private:
  MemoryInput inner_;
};

double detailed(std::uint32_t x, std::uint32_t y, int c) {
  return 0.5 + 0.3 * std::sin(x / 3.0 + c) * std::cos(y / 2.0);
}


Bytes deflate(const Bytes& raw) {
  uLongf size = compressBound(raw.size());
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), raw.size(), 9) != Z_OK) {
    throw std::runtime_error("zlib");
  }
  out.resize(size);
  return out;
}

// ---- JPEG -------------------------------------------------------------------

// Where each scan lies: from the end of the one before (its tables come
// first) to the marker after its data.
struct ScanSpan {
  std::size_t begin, end;
};

std::vector<ScanSpan> scan_spans(const Bytes& jpeg) {
  std::vector<ScanSpan> spans;
  std::size_t i = 2;
  std::size_t after_previous = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xD9) {
    std::size_t next = i + 2 + ((std::size_t{jpeg[i + 2]} << 8) | jpeg[i + 3]);
    if (jpeg[i + 1] == 0xDA) {
      while (next + 1 < jpeg.size() &&
             !(jpeg[next] == 0xFF && jpeg[next + 1] != 0 &&
               (jpeg[next + 1] < 0xD0 || jpeg[next + 1] > 0xD7))) {
        ++next;
      }
      spans.push_back({spans.empty() ? i : after_previous, next});
      after_previous = next;
    }
    i = next;
  }
  return spans;
}

// `jpeg` with scan `index` (not the first) followed by `copies` more of itself.
Bytes repeat_scan(const Bytes& jpeg, std::size_t index, std::size_t copies) {
  const ScanSpan span = scan_spans(jpeg).at(index);
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(span.end));
  for (std::size_t c = 0; c < copies; ++c) {
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(span.begin),
               jpeg.begin() + static_cast<std::ptrdiff_t>(span.end));
  }
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(span.end), jpeg.end());
  return out;
}

std::string scan_bound_text() {
  return "JPEG image could not be decoded: the picture has more than " +
         std::to_string(detail::kMaxJpegScans) + " scans";
}

TEST(JpegBounds, ScansPastTheBoundAreRefusedAtFullSizeAndForThumbnails) {
  // Full-precision first scans: a repeat adds no libjpeg warning and gives
  // the same coefficients again, so each copy is pure work.
  const Bytes plain = testing::libjpeg_encode(
      testing::make_picture(256, 256, PixelLayout::kL8, detailed), {},
      {testing::JpegScan{.ss = 0, .se = 0}, testing::JpegScan{.ss = 1, .se = 63}});
  ASSERT_EQ(scan_spans(plain).size(), 2u);
  Result<Image> reference = decode_image(plain, std::nullopt);
  ASSERT_TRUE(reference) << reference.error();

  const std::size_t bound = detail::kMaxJpegScans;
  const Bytes at_bound = repeat_scan(plain, 1, bound - 2);
  ASSERT_EQ(scan_spans(at_bound).size(), bound);
  Result<Image> decoded = decode_image(at_bound, std::nullopt);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->pixels, reference->pixels);

  const Bytes past_bound = repeat_scan(plain, 1, bound - 1);
  Result<Image> refused = decode_image(past_bound, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), scan_bound_text());
  // Thumbnails decode at 1/8, where the DC path declines progressive files.
  Result<EncodedImage> thumbnail = make_bytes_thumbnail(past_bound, 16);
  ASSERT_FALSE(thumbnail);
  EXPECT_EQ(thumbnail.error(), scan_bound_text());
}

TEST(JpegBounds, AScanRepeatingBitsAlreadyReadEndsTheData) {
  // libjpeg's standard progression ends with a refinement scan; a copy of it
  // refines bits that are already known.
  testing::JpegWriteOptions options;
  options.progressive = true;
  const Bytes plain =
      testing::libjpeg_encode(testing::make_picture(64, 48, PixelLayout::kRgb8, detailed), options);
  const std::size_t scans = scan_spans(plain).size();
  const Bytes repeated = repeat_scan(plain, scans - 1, 20000);
  ASSERT_GT(repeated.size(), 3 * kMiB);
  Result<Image> reference = decode_image(plain, std::nullopt);
  ASSERT_TRUE(reference) << reference.error();
  for (const Size at_least : {Size{}, Size{8, 6}}) {
    CountingInput input(repeated);
    Result<Image> decoded = detail::decode_jpeg(input, at_least);
    ASSERT_TRUE(decoded) << decoded.error();
    MemoryInput plain_input(plain);
    Result<Image> expected = detail::decode_jpeg(plain_input, at_least);
    ASSERT_TRUE(expected) << expected.error();
    EXPECT_EQ(decoded->pixels, expected->pixels) << at_least.width;
    // Reads end with the first copy: at most two of libjpeg's source buffers.
    EXPECT_LT(input.bytes_read, plain.size() + 2 * 256 * 1024) << at_least.width;
  }
}

// A small progressive 4:4:4 file whose frame claims width x height. libjpeg
// keeps every coefficient of such a file (2 bytes a sample) until its last
// scan, however little data follows.
Bytes progressive_claiming(std::uint16_t width, std::uint16_t height) {
  testing::JpegWriteOptions options;
  options.progressive = true;
  options.luma_h = 1;
  options.luma_v = 1;
  Bytes jpeg =
      testing::libjpeg_encode(testing::make_picture(16, 16, PixelLayout::kRgb8, detailed), options);
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    if (jpeg[i + 1] == 0xC2) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
    i += 2 + ((std::size_t{jpeg[i + 2]} << 8) | jpeg[i + 3]);
  }
  throw std::runtime_error("no SOF2");
}

TEST(JpegBounds, CoefficientsAndPictureTogetherStayWithinTheLimit) {
  struct Case {
    std::uint16_t width, height;
    std::uint32_t box;  // 0: the whole picture
  };
  // 10000 x 10000: 600 MB of coefficients for a thumbnail of 1/8 the size;
  // 8000 x 8000: 384 MB of coefficients beside a whole picture of 192 MB.
  for (const Case& c : {Case{10000, 10000, 256}, Case{8000, 8000, 0}}) {
    SCOPED_TRACE(std::to_string(c.width) + " box " + std::to_string(c.box));
    const Bytes jpeg = progressive_claiming(c.width, c.height);
    ASSERT_TRUE(check_decode_limit(*read_image_header(jpeg, std::nullopt)))
        << "the picture alone must fit";
    AllocationMeter meter;
    std::string error = "decoded";
    if (c.box) {
      Result<EncodedImage> thumbnail = make_bytes_thumbnail(jpeg, c.box);
      if (!thumbnail) error = thumbnail.error();
    } else {
      Result<Image> decoded = decode_image(jpeg, std::nullopt);
      if (!decoded) error = decoded.error();
    }
    EXPECT_EQ(error, detail::decode_limit_text(c.width, c.height));
    if (AllocationMeter::available()) {
    EXPECT_LE(meter.peak(), kDecodeLimitBytes);
  }
  }
}

TEST(JpegBounds, TheOneEighthPathReadsOnlyItsScan) {
  // Phones append a video or a second picture after the photo.
  const Bytes photo = testing::jpeg_bytes(testing::make_picture(256, 192, PixelLayout::kRgb8, detailed));
  Bytes with_trailer = photo;
  with_trailer.resize(photo.size() + 8 * kMiB, 0x5A);
  MemoryInput plain_input(photo);
  const std::optional<Image> expected = detail::decode_jpeg_dc_scaled(plain_input, {1, 1});
  ASSERT_TRUE(expected);
  CountingInput input(with_trailer);
  const std::optional<Image> fast = detail::decode_jpeg_dc_scaled(input, {1, 1});
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->pixels, expected->pixels);
  EXPECT_LE(input.bytes_read, photo.size() + 2 * kMiB);
}

// `jpeg` with `count` APP1 segments of the largest size after SOI, which the
// decoder keeps while it reads the EXIF orientation.
Bytes with_app1_segments(const Bytes& jpeg, int count) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < count; ++i) {
    out.insert(out.end(), {0xFF, 0xE1, 0xFF, 0xFF});
    out.insert(out.end(), 0xFFFF - 2, static_cast<std::uint8_t>(i));
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST(JpegBounds, AReducedPictureHoldsNoMoreThanItAsksFor) {
  // Noise, so that the result's JPEG is as large as such a picture gets.
  std::vector<std::uint8_t> noise(std::size_t{960} * 640 * 4);
  std::uint32_t state = 99;
  for (std::uint8_t& sample : noise) {
    state = state * 1103515245u + 12345u;
    sample = static_cast<std::uint8_t>(state >> 23);
  }
  testing::JpegWriteOptions halved;
  halved.quality = 98;
  testing::JpegWriteOptions full = halved;
  full.luma_h = full.luma_v = 1;
  testing::JpegWriteOptions progressive_full = full;
  progressive_full.progressive = true;
  testing::JpegWriteOptions progressive_halved = halved;
  progressive_halved.progressive = true;
  testing::JpegWriteOptions restarts = halved;
  restarts.restart_interval = 3;
  auto encode = [&noise](int components, const testing::JpegWriteOptions& options) {
    return testing::libjpeg_encode(
        960, 640, components, std::span(noise).first(std::size_t{960} * 640 * components), options);
  };
  struct Case {
    std::string name;
    Bytes jpeg;
  };
  const std::vector<Case> cases = {
      {"4:2:0", encode(3, halved)},
      {"4:4:4 turned", testing::with_exif_orientation(encode(3, full), 6)},
      {"progressive 4:4:4", encode(3, progressive_full)},
      {"progressive 4:2:0 mirrored",
       testing::with_exif_orientation(encode(3, progressive_halved), 5)},
      {"restarts", encode(3, restarts)},
      {"gray", encode(1, full)},
      {"cmyk", encode(4, full)},
      {"many APP1", with_app1_segments(encode(3, halved), 40)},
  };
  // 1/1, 1/2 and 1/4 in strips, and 1/8 from the DC coefficients.
  for (const std::uint32_t box : {900u, 480u, 200u, 100u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " in " + std::to_string(box));
      Result<ImageReader> reader = open_image_reader(testing::write_temp_file("held.jpg", c.jpeg));
      ASSERT_TRUE(reader) << reader.error();
      ASSERT_TRUE(reader->read_header());
      std::uint64_t asked = 0;
      int asks = 0;
      AllocationMeter meter;
      Result<EncodedImage> reduced =
          make_file_reduced(std::move(reader).value(), box, [&](std::uint64_t bytes) {
            asked = bytes;
            ++asks;
            return ok_status();
          });
      const std::size_t peak = meter.peak();
      ASSERT_TRUE(reduced) << reduced.error();
      EXPECT_EQ(asks, 1);
      if (AllocationMeter::available()) {
        EXPECT_LE(peak, asked);
      }
    }
  }
}

TEST(JpegBounds, AReducedPictureEndsWithTheAsksError) {
  const Bytes jpeg = testing::jpeg_bytes(testing::make_picture(64, 48, PixelLayout::kRgb8, detailed));
  Result<ImageReader> reader = open_image_reader(testing::write_temp_file("refused.jpg", jpeg));
  ASSERT_TRUE(reader) << reader.error();
  Result<EncodedImage> reduced = make_file_reduced(
      std::move(reader).value(), 32,
      [](std::uint64_t) -> Status { return Error{"no go from the program"}; });
  ASSERT_FALSE(reduced);
  EXPECT_EQ(reduced.error(), "no go from the program");
}

// ---- GIF --------------------------------------------------------------------

struct GifFrame {
  std::uint16_t screen_width, screen_height;
  std::uint16_t left, top, width, height;
  bool interlaced = false;
  bool with_data = true;  // else the frame's data ends at once
};

// Colour index of the frame's pixel at (x, y): rows alternate 1 and 2.
std::uint8_t gif_index(std::uint32_t, std::uint32_t y) { return y % 2 ? 2 : 1; }

// 128 colours (1 red, 2 green); the frame's data in 8-bit codes, a clear
// code every 100 pixels so that the code size never grows.
Bytes gif_with_frame(const GifFrame& f) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  put_le16(out, f.screen_width);
  put_le16(out, f.screen_height);
  out.insert(out.end(), {0xF6, 0, 0});
  Bytes colours(128 * 3, 0);
  colours[3] = 255;
  colours[7] = 255;
  out.insert(out.end(), colours.begin(), colours.end());
  out.push_back(0x2C);
  put_le16(out, f.left);
  put_le16(out, f.top);
  put_le16(out, f.width);
  put_le16(out, f.height);
  out.push_back(f.interlaced ? 0x40 : 0);
  out.push_back(7);  // code size: clear 128, end 129
  Bytes codes{128};
  if (f.with_data) {
    std::vector<std::uint32_t> rows;
    if (f.interlaced) {
      for (std::uint32_t pass = 0; pass < 4; ++pass) {
        static constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
        static constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
        for (std::uint32_t y = kStart[pass]; y < f.height; y += kStep[pass]) rows.push_back(y);
      }
    } else {
      for (std::uint32_t y = 0; y < f.height; ++y) rows.push_back(y);
    }
    std::size_t since_clear = 0;
    for (std::uint32_t y : rows) {
      for (std::uint32_t x = 0; x < f.width; ++x) {
        if (++since_clear == 100) {
          codes.push_back(128);
          since_clear = 0;
        }
        codes.push_back(gif_index(x, y));
      }
    }
  }
  codes.push_back(129);
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, codes.size() - at);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
               codes.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

TEST(GifBounds, AFrameIsJudgedByItsOwnSizeNotOnlyTheScreens) {
  const Bytes gif = gif_with_frame({.screen_width = 1, .screen_height = 1, .left = 0, .top = 0,
                                    .width = 65535, .height = 65535, .with_data = false});
  Result<ImageHeader> header = read_image_header(gif, std::nullopt);
  ASSERT_TRUE(header) << header.error();
  EXPECT_EQ(header->width, 1u);
  Result<Image> decoded = decode_image(gif, std::nullopt);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), detail::decode_limit_text(65535, 65535));
}

TEST(GifBounds, OnlyTheRowsThatLandOnTheScreenAreDecoded) {
  struct Case {
    const char* name;
    GifFrame frame;
    double most_read;  // share of the file
  };
  const Case cases[] = {
      {"frame below the screen", {16, 16, 0, 0, 1024, 1024, false}, 0.03},
      // Passes 1 to 3 hold every other row and come before pass 4.
      {"interlaced frame below the screen", {16, 16, 0, 0, 1024, 1024, true}, 0.52},
      {"frame right of the screen", {16, 16, 16, 0, 1024, 1024, false}, 0.01},
      {"frame on the screen", {16, 16, 4, 6, 8, 8, true}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes gif = gif_with_frame(c.frame);
    CountingInput input(gif);
    Result<Image> decoded = detail::decode_gif(input);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_LE(static_cast<double>(input.bytes_read), c.most_read * static_cast<double>(gif.size()));
    ASSERT_EQ(decoded->width, 16u);
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t x = 0; x < 16; ++x) {
        const std::uint8_t* pixel = decoded->pixels.data() + (std::size_t{y} * 16 + x) * 4;
        const bool inside = x >= c.frame.left && x < c.frame.left + c.frame.width &&
                            y >= c.frame.top && y < c.frame.top + c.frame.height;
        if (!inside) {
          ASSERT_EQ(pixel[3], 0) << x << "," << y;
          continue;
        }
        const bool red = gif_index(x - c.frame.left, y - c.frame.top) == 1;
        ASSERT_EQ(pixel[0], red ? 255 : 0) << x << "," << y;
        ASSERT_EQ(pixel[1], red ? 0 : 255) << x << "," << y;
        ASSERT_EQ(pixel[3], 255) << x << "," << y;
      }
    }
  }
}

// ---- TIFF -------------------------------------------------------------------

struct TiledTiff {
  std::uint32_t width, height;
  std::uint32_t tile_width, tile_height;  // 0: in strips of tile_height rows
  bool separate_planes;
  std::vector<Bytes> tiles;  // as stored (deflate)
  std::uint32_t claimed_size = 0;  // the one tile's byte count, when it lies
};

// A little-endian 8-bit RGB TIFF written by hand: libtiff would want the
// whole tile in memory to write it.
Bytes tiff_bytes(const TiledTiff& t) {
  Bytes out = {'I', 'I', 42, 0};
  put_le32(out, 8);
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  const std::uint32_t tile_count = static_cast<std::uint32_t>(t.tiles.size());
  const std::uint32_t entries = t.tile_width == 0 ? 11 : 12;
  const std::uint32_t after_ifd = 8 + 2 + entries * 12 + 4;
  const std::uint32_t bits_at = after_ifd;
  const std::uint32_t offsets_at = bits_at + 6;
  const std::uint32_t counts_at = offsets_at + 4 * tile_count;
  std::uint32_t data_at = counts_at + 4 * tile_count;
  const bool strips = t.tile_width == 0;
  const std::uint32_t first_size =
      t.claimed_size ? t.claimed_size : static_cast<std::uint32_t>(t.tiles[0].size());
  std::vector<Entry> ifd = {
      {256, 4, 1, t.width},
      {257, 4, 1, t.height},
      {258, 3, 3, bits_at},
      {259, 3, 1, 8},  // deflate
      {262, 3, 1, 2},  // RGB
      {277, 3, 1, 3},
      {284, 3, 1, t.separate_planes ? 2u : 1u},
      {339, 3, 1, 1},  // unsigned samples
  };
  const std::uint16_t offsets_tag = strips ? 273 : 324;
  const std::uint16_t counts_tag = strips ? 279 : 325;
  ifd.push_back({offsets_tag, 4, tile_count, tile_count == 1 ? data_at : offsets_at});
  ifd.push_back({counts_tag, 4, tile_count, tile_count == 1 ? first_size : counts_at});
  if (strips) {
    ifd.push_back({278, 4, 1, t.tile_height});
  } else {
    ifd.push_back({322, 4, 1, t.tile_width});
    ifd.push_back({323, 4, 1, t.tile_height});
  }
  std::sort(ifd.begin(), ifd.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  put_le16(out, entries);
  for (const Entry& e : ifd) {
    put_le16(out, e.tag);
    put_le16(out, e.type);
    put_le32(out, e.count);
    put_le32(out, e.value);
  }
  put_le32(out, 0);
  for (int i = 0; i < 3; ++i) put_le16(out, 8);
  std::uint32_t at = data_at;
  for (const Bytes& tile : t.tiles) {
    put_le32(out, at);
    at += static_cast<std::uint32_t>(tile.size());
  }
  for (const Bytes& tile : t.tiles) put_le32(out, static_cast<std::uint32_t>(tile.size()));
  for (const Bytes& tile : t.tiles) out.insert(out.end(), tile.begin(), tile.end());
  return out;
}

std::uint8_t tiff_sample(std::uint32_t x, std::uint32_t y, int c) {
  return static_cast<std::uint8_t>(x * 16 + y + c * 80);
}

TEST(TiffBounds, ATileFarLargerThanThePictureCostsOnlyThePicturesRows) {
  // 16 x 16 pixels in one 65,536 x 65,536 tile: the tile would take 12.9 GB;
  // its first 16 rows, all that is stored, take 3 MB.
  constexpr std::uint32_t kTile = 65536;
  Bytes rows(std::size_t{16} * kTile * 3, 0);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      for (int c = 0; c < 3; ++c) rows[(std::size_t{y} * kTile + x) * 3 + c] = tiff_sample(x, y, c);
    }
  }
  const Bytes tiff = tiff_bytes({16, 16, kTile, kTile, false, {deflate(rows)}});
  AllocationMeter meter;
  Result<Image> decoded = decode_image(tiff, std::nullopt);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->layout, PixelLayout::kRgb8);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(decoded->pixels[(std::size_t{y} * 16 + x) * 3 + c], tiff_sample(x, y, c));
      }
    }
  }
  if (AllocationMeter::available()) {
    EXPECT_LE(meter.largest_request(), 8 * kMiB);
  }
}

TEST(TiffBounds, StripsAreReadByThePicturesRows) {
  // Strips need nothing of ours: the picture itself is the buffer, libtiff
  // takes rows per strip only up to the picture's height, and it cuts a
  // strip's byte count to ten times what its rows can need.
  Bytes rows(16 * 16 * 3);
  for (std::uint32_t y = 0; y < 16; ++y) {
    for (std::uint32_t x = 0; x < 16; ++x) {
      for (int c = 0; c < 3; ++c) rows[(y * 16 + x) * 3 + c] = tiff_sample(x, y, c);
    }
  }
  for (const std::uint32_t claimed : {0u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(claimed);
    const Bytes tiff = tiff_bytes({16, 16, 0, 0xFFFFFFFF, false, {deflate(rows)}, claimed});
    AllocationMeter meter;
    Result<Image> decoded = decode_image(tiff, std::nullopt);
    // libtiff refuses the byte count the file does not hold.
    ASSERT_EQ(decoded.ok(), claimed == 0) << (decoded ? "" : decoded.error());
    if (decoded) {
      EXPECT_EQ(decoded->pixels, rows);
    }
    if (AllocationMeter::available()) {
      EXPECT_LE(meter.largest_request(), 8 * kMiB);
    }
  }
}

TEST(TiffBounds, TheRgbaReadersWholeTilesAreRefusedOverTheLimit) {
  // Separate planes go through libtiff's RGBA reader, which decodes whole
  // tiles (here 4 GiB each) whatever the picture needs.
  constexpr std::uint32_t kTile = 65536;
  const Bytes plane = deflate(Bytes(16 * kTile, 0));
  const Bytes tiff = tiff_bytes({16, 16, kTile, kTile, true, {plane, plane, plane}});
  AllocationMeter meter;
  Result<Image> decoded = decode_image(tiff, std::nullopt);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), detail::decode_limit_text(16, 16));
  if (AllocationMeter::available()) {
    EXPECT_LE(meter.largest_request(), 8 * kMiB);
  }
}

TEST(TiffBounds, PicturesOfManyTilesDecodeWhole) {
  // 40 x 24 in 16 x 16 tiles: the last column and row of tiles hang over.
  std::vector<Bytes> tiles;
  for (std::uint32_t ty = 0; ty < 24; ty += 16) {
    for (std::uint32_t tx = 0; tx < 40; tx += 16) {
      Bytes tile(16 * 16 * 3, 0);
      for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
          for (int c = 0; c < 3; ++c) tile[(y * 16 + x) * 3 + c] = tiff_sample(tx + x, ty + y, c);
        }
      }
      tiles.push_back(deflate(tile));
    }
  }
  Result<Image> decoded = decode_image(tiff_bytes({40, 24, 16, 16, false, tiles}), std::nullopt);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->width, 40u);
  for (std::uint32_t y = 0; y < 24; ++y) {
    for (std::uint32_t x = 0; x < 40; ++x) {
      ASSERT_EQ(decoded->pixels[(std::size_t{y} * 40 + x) * 3 + 1], tiff_sample(x, y, 1))
          << x << "," << y;
    }
  }
}

// ---- PNG --------------------------------------------------------------------

void put_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, static_cast<std::uint32_t>(
                   crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

std::uint8_t png_sample(std::uint32_t x, std::uint32_t y, int c) {
  return static_cast<std::uint8_t>(40 + x * 50 + y * 20 + c * 7);
}

// An 8-bit RGB PNG whose data stream goes on for `extra` zero bytes after
// the picture's rows.
Bytes png_with_extra_data(std::uint32_t width, std::uint32_t height, bool interlaced,
                          std::size_t extra) {
  Bytes raw;
  struct Pass {
    std::uint32_t x0, y0, dx, dy;
  };
  const std::vector<Pass> passes =
      interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                 : std::vector<Pass>{{0, 0, 1, 1}};
  for (const Pass& p : passes) {
    if (p.x0 >= width) continue;
    for (std::uint32_t y = p.y0; y < height; y += p.dy) {
      raw.push_back(0);  // no filter
      for (std::uint32_t x = p.x0; x < width; x += p.dx) {
        for (int c = 0; c < 3; ++c) raw.push_back(png_sample(x, y, c));
      }
    }
  }
  raw.resize(raw.size() + extra, 0);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", deflate(raw));
  put_chunk(png, "IEND", {});
  return png;
}

TEST(PngBounds, InflatingStopsOnceThePictureIsComplete) {
  struct Case {
    std::uint32_t width, height;
    bool interlaced;
  };
  for (const Case& c : {Case{1, 1, false}, Case{3, 3, true}, Case{9, 10, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + (c.interlaced ? " interlaced" : ""));
    // 64 MB of zeros past the rows, deflated to about 64 KB.
    const Bytes png = png_with_extra_data(c.width, c.height, c.interlaced, 64 * kMiB);
    ASSERT_GT(png.size(), 60u * 1024);
    CountingInput input(png);
    Result<Image> decoded = detail::decode_png(input);
    ASSERT_TRUE(decoded) << decoded.error();
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          ASSERT_EQ(decoded->pixels[(std::size_t{y} * c.width + x) * 3 + ch], png_sample(x, y, ch));
        }
      }
    }
    // libpng reads the data stream 8 KB at a time.
    EXPECT_LE(input.bytes_read, 16u * 1024);
  }
  // Without extra data the stream's end is read as before.
  const Bytes exact = png_with_extra_data(5, 4, false, 0);
  Result<Image> decoded = decode_image(exact, std::nullopt);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->pixels[3 * 6 + 2], png_sample(1, 1, 2));
}

}  // namespace
}  // namespace hmr::media::image
