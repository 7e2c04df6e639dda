/*
 * Exercises the image codec end to end: fixtures build small JPEG, PNG, GIF, TIFF and BMP files as
 * bytes, and the tests pass them to the header reader, the decoder, the upright loader and the
 * thumbnail maker. Header reading and decoding are checked against each other, since the header's
 * size and layout decide whether a decode fits the memory limit. Lossless formats are compared
 * byte for byte, while JPEG results get tolerances. Path-based calls read files that the fixtures
 * write first. The last tests feed cut and once troublesome files, then decode from several
 * threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "image_fixtures.h"
#include "media/image/image_codec.h"

namespace hmr::media::image {
namespace {

using testing::Bytes;

// Yields k / 255 for a whole k from 0 to 255, so an 8-bit sample can hold the value without
// rounding loss and lossless round trips can be compared for equality. For x = 1, y = 2, c = 1 the
// sum is 7 + 6 + 50 = 63, giving 63 / 255.
double gradient(std::uint32_t x, std::uint32_t y, int c) { return ((x * 7 + y * 3 + c * 50) % 256) / 255.0; }

TEST(JpegHeader, ExifOrientationSwapsTheDisplayedSize) {
  const Bytes plain = testing::jpeg_bytes(testing::marked_picture(40, 30));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    // EXIF data is a small TIFF structure that may be stored in either byte order, so each
    // orientation is read both ways.
    for (bool big_endian : {false, true}) {
      auto header = read_image_header(testing::with_exif_orientation(plain, orientation, big_endian),
                                      std::nullopt);
      ASSERT_TRUE(header) << header.error();
      // The plain width stays the stored one whatever the orientation; the turn shows up only in
      // the oriented_ accessors.
      EXPECT_EQ(header->width, 40u);
      EXPECT_EQ(header->orientation, static_cast<Orientation>(orientation));
      // Values 5 to 8 exchange rows and columns, so 40 x 30 is shown as 30 x 40. Values 1 to 4
      // only mirror or half-turn, which keeps the size.
      const bool swapped = orientation >= 5;
      EXPECT_EQ(header->oriented_width(), swapped ? 30u : 40u) << orientation;
      EXPECT_EQ(header->oriented_height(), swapped ? 40u : 30u) << orientation;
    }
  }
  auto none = read_image_header(plain, std::nullopt);
  ASSERT_TRUE(none);
  // A file without EXIF reports no orientation at all, which stays distinct from an explicit value
  // of 1.
  EXPECT_EQ(none->orientation, std::nullopt);
  // Out-of-range values are ignored, not errors.
  auto bad = read_image_header(testing::with_exif_orientation(plain, 9), std::nullopt);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->orientation, std::nullopt);
}

TEST(LoadOrientedImage, TurnsJpegsUprightByExif) {
  // The bright quadrant is stored top-left; after orientation it sits in the
  // corner the EXIF value sends it to.
  const Bytes plain = testing::jpeg_bytes(testing::marked_picture(40, 30));
  struct Case {
    int orientation;
    bool right, bottom;
  };
  // Value 5 mirrors along the main diagonal, (x, y) to (y, x), so the top-left corner stays put
  // although the size changes. Value 6 is a clockwise quarter turn: stored (0, 0) lands at (29, 0)
  // of the 30 x 40 result, hence right and top.
  for (const Case& c : std::vector<Case>{{1, false, false}, {2, true, false}, {3, true, true},
                                         {4, false, true}, {5, false, false}, {6, true, false},
                                         {7, true, true}, {8, false, true}}) {
    std::string path = testing::write_temp_file("turn" + std::to_string(c.orientation) + ".jpg",
                                                testing::with_exif_orientation(plain, c.orientation));
    auto picture = load_oriented_image(path);
    ASSERT_TRUE(picture) << picture.error();
    const std::uint32_t w = picture->width;
    const std::uint32_t h = picture->height;
    EXPECT_EQ(w, c.orientation >= 5 ? 30u : 40u);
    // The probe sits two pixels in from the edges, and w - 3 mirrors 2: for w = 30, 30 - 1 - 2 =
    // 27.
    const std::uint32_t x = c.right ? w - 3 : 2;
    const std::uint32_t y = c.bottom ? h - 3 : 2;
    EXPECT_GT(testing::pixel_at(*picture, x, y).r, 200) << "orientation " << c.orientation;
    // The point diagonally opposite must be dark. Without this check an evenly bright picture
    // would pass for every orientation.
    EXPECT_LT(testing::pixel_at(*picture, w - 1 - x, h - 1 - y).r, 50) << c.orientation;
  }
}

TEST(JpegEncoder, BaselineQuality85WithoutMetadataBlocks) {
  auto encoded = encode_jpeg(testing::make_picture(32, 16, PixelLayout::kRgb8, gradient), 85);
  ASSERT_TRUE(encoded) << encoded.error();
  const Bytes& jpeg = *encoded;
  bool sof0 = false;
  bool app1_or_app2 = false;
  // Receives the first eight entries of the first quantization table. Quality 85 means a scale of
  // 200 - 2 * 85 = 30 percent, so the leading 16 becomes (480 + 50) / 100 = 5 in integer
  // arithmetic.
  std::vector<std::uint8_t> luma;
  // Starts behind the two-byte SOI marker, which has no length field. The bound keeps marker,
  // length and first payload byte inside the buffer.
  for (std::size_t i = 2; i + 4 < jpeg.size();) {
    if (jpeg[i] != 0xFF) break;
    const std::uint8_t marker = jpeg[i + 1];
    const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
    if (marker == 0xC0) sof0 = true;
    if (marker == 0xE1 || marker == 0xE2) app1_or_app2 = true;
    // 0xC1 is extended sequential and 0xC2 progressive; a baseline file has its frame header under
    // 0xC0.
    if (marker == 0xC2 || marker == 0xC1) ADD_FAILURE() << "not baseline";
    // The empty check limits this to the first table segment, so a later chroma table can't
    // overwrite the luminance values.
    if (marker == 0xDB && luma.empty()) {
      // Table 0, 8-bit precision; entries in zig-zag order.
      EXPECT_EQ(jpeg[i + 4], 0x00);
      // Byte i + 4 holds precision and table number, so the entries begin at i + 5, and eight of
      // them end before i + 13.
      luma.assign(jpeg.begin() + i + 5, jpeg.begin() + i + 13);
    }
    // After the start-of-scan header comes entropy-coded data that carries no segment lengths, so
    // the walk has to end here.
    if (marker == 0xDA) break;
    // The stored length counts its own two bytes but not the two marker bytes. A segment at 2 with
    // length 16 puts the next marker at 2 + 2 + 16 = 20.
    i += 2 + length;
  }
  EXPECT_TRUE(sof0);
  EXPECT_FALSE(app1_or_app2);
  // Annex K luminance 16 11 10 16 24 40 51 61 (zig-zag: 16 11 12 14 12 10 16 14)
  // scaled by 30 %: (e * 30 + 50) / 100.
  EXPECT_EQ(luma, (std::vector<std::uint8_t>{5, 3, 4, 4, 4, 3, 5, 4}));
}

// Even columns are pure red and odd ones pure blue, with green at zero. Colour thus changes at
// every pixel, the hardest case for chroma stored at half the width.
double red_or_blue_columns(std::uint32_t x, std::uint32_t, int channel) {
  const bool red = x % 2 == 0;
  return channel == (red ? 0 : 2) ? 1.0 : 0.0;
}

TEST(JpegEncoder, FullChromaKeepsColourEdgesThatHalvedChromaBlends) {
  const Image stripes = testing::make_picture(32, 16, PixelLayout::kRgb8, red_or_blue_columns);
  for (const ChromaSampling chroma : {ChromaSampling::kHalved, ChromaSampling::kFull}) {
    // The high quality keeps quantization loss small, so that the sampling choice decides the
    // outcome.
    auto encoded = encode_jpeg(stripes, 95, chroma);
    ASSERT_TRUE(encoded) << encoded.error();
    auto decoded = decode_image(*encoded, ImageFormat::kJpeg);
    ASSERT_TRUE(decoded) << decoded.error();
    // Columns 8 and 9 form one horizontal pair (8 / 2 = 9 / 2 = 4), which share a chroma sample
    // when chroma is halved. A pair such as 9 and 10 would straddle two samples.
    const testing::Rgb red = testing::pixel_at(*decoded, 8, 8);
    const testing::Rgb blue = testing::pixel_at(*decoded, 9, 8);
    const bool kept = red.r > 160 && red.b < 90 && blue.b > 160 && blue.r < 90;
    // The comparison works both ways: full sampling has to keep the edge and halved sampling has
    // to lose it. An encoder that ignored the argument would fail one of the two rounds.
    EXPECT_EQ(kept, chroma == ChromaSampling::kFull)
        << red.r << "," << red.b << " / " << blue.r << "," << blue.b;
  }
}

TEST(JpegCodec, AdobeCmykIsStoredInverted) {
  // With the Adobe marker 255 means no ink: white; 0 means full ink: black.
  auto white = decode_image(testing::plain_jpeg_bytes(16, 8, 4, 255), std::nullopt);
  ASSERT_TRUE(white) << white.error();
  // Four stored ink components come out as three RGB channels, so callers never see a CMYK layout
  // here.
  EXPECT_EQ(white->layout, PixelLayout::kRgb8);
  EXPECT_GT(testing::pixel_at(*white, 3, 3).r, 250);
  auto black = decode_image(testing::plain_jpeg_bytes(16, 8, 4, 0), std::nullopt);
  ASSERT_TRUE(black) << black.error();
  EXPECT_LT(testing::pixel_at(*black, 3, 3).g, 5);
}

TEST(JpegCodec, GrayStaysGrayAndItsThumbnailIsAJpeg) {
  std::string path = testing::write_temp_file("gray.jpg", testing::plain_jpeg_bytes(64, 40, 1, 200));
  auto picture = load_oriented_image(path);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->layout, PixelLayout::kL8);
  auto thumb = make_file_thumbnail(path, 16);
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ(thumb->mime, kJpegMime);
  auto decoded = decode_image(thumb->bytes, std::nullopt);
  ASSERT_TRUE(decoded);
  // The longer side fills the box of 16: 64 shrinks by 4, and the height follows as 40 / 4 = 10.
  EXPECT_EQ(decoded->width, 16u);
  EXPECT_EQ(decoded->height, 10u);
  // The thumbnail is itself a lossy JPEG, so the flat gray 200 may move by a few steps.
  EXPECT_NEAR(testing::pixel_at(*decoded, 8, 5).g, 200, 3);
}

TEST(PngCodec, KeepsLayoutAndDepth) {
  for (PixelLayout layout : {PixelLayout::kL8, PixelLayout::kLa8, PixelLayout::kRgb8,
                             PixelLayout::kRgba8, PixelLayout::kL16, PixelLayout::kLa16,
                             PixelLayout::kRgb16, PixelLayout::kRgba16}) {
    Image original = testing::make_picture(9, 5, layout, gradient);
    auto decoded = decode_image(testing::png_bytes(original), std::nullopt);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->layout, layout);
    // PNG is lossless, so equality is required over the whole buffer, including both bytes of each
    // 16-bit sample.
    EXPECT_EQ(decoded->pixels, original.pixels) << static_cast<int>(layout);
  }
  // Float layouts are written as 8-bit RGBA.
  auto from_float = decode_image(
      testing::png_bytes(testing::make_picture(4, 4, PixelLayout::kRgb32F, gradient)), std::nullopt);
  ASSERT_TRUE(from_float);
  // The source had three channels, yet the written file has four: a float picture gains an alpha
  // channel as well as losing depth.
  EXPECT_EQ(from_float->layout, PixelLayout::kRgba8);
}

TEST(PngCodec, HeaderIsReadWithoutPixelsAndTheLimitStopsDecoding) {
  // 30000 x 30000 RGBA would need 3.6 GB.
  const Bytes huge = testing::png_header_only(30000, 30000, 8, 6);
  // Reading the header applies no size limit, so a caller can still learn the dimensions of a
  // picture that decoding would refuse.
  auto header = read_image_header(huge, std::nullopt);
  ASSERT_TRUE(header) << header.error();
  EXPECT_EQ(header->width, 30000u);
  EXPECT_EQ(header->height, 30000u);
  auto decoded = decode_image(huge, std::nullopt);
  ASSERT_FALSE(decoded);
  // 536870912 bytes is 512 MiB. Finding this text shows that the refusal came from the limit and
  // not from the absent pixel data.
  EXPECT_NE(decoded.error().find("limit of 536870912 bytes"), std::string::npos) << decoded.error();

  // Just under the limit in header terms, over it with four channels.
  const Bytes over = testing::png_header_only(16385, 8192, 8, 6);
  // 16384 x 8192 x 4 is exactly 536870912 bytes, so the extra column goes over by 8192 * 4 =
  // 32768. With three channels the same dimensions would fit.
  EXPECT_NE(decode_image(over, std::nullopt).error().find("limit"), std::string::npos)
      << decode_image(over, std::nullopt).error();
}

TEST(Decoders, TheHeaderNamesTheLayoutTheDecoderAllocates) {
  struct Case {
    std::string what;
    Bytes bytes;
    PixelLayout layout;
  };
  Image rgb = testing::marked_picture(3, 2);
  Image rgba = testing::make_picture(3, 2, PixelLayout::kRgba8, gradient);
  // The last PNG arguments are bit depth, colour type (0 gray, 2 RGB, 3 palette, 4 gray with
  // alpha, 6 RGBA) and whether a tRNS chunk is present. Depths below 8 widen to 8, palettes expand
  // to RGB, and tRNS adds an alpha channel.
  const std::vector<Case> cases = {
      {"png gray 1 bit", testing::png_of_zeros(5, 3, 1, 0), PixelLayout::kL8},
      {"png gray 2 bit + tRNS", testing::png_of_zeros(5, 3, 2, 0, true), PixelLayout::kLa8},
      {"png gray 16 bit + tRNS", testing::png_of_zeros(5, 3, 16, 0, true), PixelLayout::kLa16},
      {"png rgb", testing::png_of_zeros(5, 3, 8, 2), PixelLayout::kRgb8},
      {"png rgb + tRNS", testing::png_of_zeros(5, 3, 8, 2, true), PixelLayout::kRgba8},
      {"png rgb 16 bit", testing::png_of_zeros(5, 3, 16, 2), PixelLayout::kRgb16},
      {"png palette 4 bit", testing::png_of_zeros(5, 3, 4, 3), PixelLayout::kRgb8},
      {"png palette + tRNS", testing::png_of_zeros(5, 3, 8, 3, true), PixelLayout::kRgba8},
      {"png gray alpha 16 bit", testing::png_of_zeros(5, 3, 16, 4), PixelLayout::kLa16},
      {"png rgba", testing::png_of_zeros(5, 3, 8, 6), PixelLayout::kRgba8},
      {"jpeg gray", testing::plain_jpeg_bytes(8, 8, 1, 90), PixelLayout::kL8},
      {"jpeg cmyk", testing::plain_jpeg_bytes(8, 8, 4, 90), PixelLayout::kRgb8},
      {"jpeg ycc", testing::jpeg_bytes(rgb), PixelLayout::kRgb8},
      {"gif", testing::gif_bytes(4, 4, false), PixelLayout::kRgba8},
      {"bmp 24", testing::bmp_bytes(rgb, 24, false, false), PixelLayout::kRgb8},
      {"bmp 32 alpha", testing::bmp_bytes(rgba, 32, true, true), PixelLayout::kRgba8},
      {"tiff gray 16", testing::tiff_bytes(3, 2, 1, 16, false), PixelLayout::kL16},
      {"tiff float rgb", testing::tiff_bytes(3, 2, 3, 32, true), PixelLayout::kRgb32F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto header = read_image_header(c.bytes, std::nullopt);
    ASSERT_TRUE(header) << header.error();
    auto decoded = decode_image(c.bytes, std::nullopt);
    ASSERT_TRUE(decoded) << decoded.error();
    // Header and decoder are each held to the expected layout. If they drifted apart, a memory
    // estimate made from the header would no longer match the buffer that decoding allocates.
    EXPECT_EQ(header->layout, c.layout);
    EXPECT_EQ(decoded->layout, c.layout);
  }
}

TEST(Decoders, TheHeaderAloneTellsAPictureOverTheLimit) {
  // 8-bit RGB: 20000 x 20000 needs 1.2 GB; 13377 x 13377 just fits (536.8 MB).
  const std::vector<std::pair<Bytes, bool>> cases = {
      {testing::png_header_only(20000, 20000, 8, 2), true},
      {testing::png_header_only(13377, 13377, 8, 2), false},
      {testing::png_header_only(13377, 13377, 8, 6), true},  // the same with alpha
      {testing::png_header_only(24000, 24000, 1, 0), true},  // 1 bit widens to 8
      {testing::gif_bytes(20000, 20000, false), true},
  };
  for (const auto& [bytes, over] : cases) {
    auto header = read_image_header(bytes, std::nullopt);
    ASSERT_TRUE(header) << header.error();
    SCOPED_TRACE(std::to_string(header->width) + " x " + std::to_string(header->height));
    // The limit applies to the decoded size, not the stored one. 13377 x 13377 x 3 is 536,832,387
    // bytes and fits, while one more pixel on each side gives 536,912,652 and would not.
    Status judged = check_decode_limit(*header);
    EXPECT_EQ(judged.ok(), !over);
    // For a picture that fits only the verdict matters; going on to decode would ask for more than
    // 500 MB.
    if (!over) continue;
    auto decoded = decode_image(bytes, std::nullopt);
    ASSERT_FALSE(decoded);
    // Equal texts let a caller refuse early from the header and still report what a decode would
    // have reported.
    EXPECT_EQ(judged.error(), decoded.error()) << "the same refusal as decoding";
  }
}

TEST(PngCodec, ExifChunkGivesTheOrientation) {
  const Bytes png = testing::png_bytes(testing::marked_picture(8, 6));
  auto header = read_image_header(testing::png_with_exif_orientation(png, 6), std::nullopt);
  ASSERT_TRUE(header) << header.error();
  // Value 6 is the clockwise quarter turn, so the stored 8 x 6 is shown 6 wide and 8 high.
  EXPECT_EQ(header->orientation, Orientation::kRotate90);
  EXPECT_EQ(header->oriented_width(), 6u);
  auto upright = load_oriented_image(
      testing::write_temp_file("exif.png", testing::png_with_exif_orientation(png, 8)));
  ASSERT_TRUE(upright) << upright.error();
  EXPECT_EQ(upright->width, 6u);
  // Value 8 turns counter-clockwise, sending (x, y) to (y, 7 - x) for a stored width of 8. The
  // bright corner (0, 0) therefore ends at (0, 7), the last row.
  EXPECT_EQ(testing::pixel_at(*upright, 0, 7).r, 255);  // stored top-left, now bottom-left
}

TEST(PngCodec, AnAnimationControlChunkMarksTheHeaderAnimated) {
  const Bytes still = testing::png_bytes(testing::marked_picture(8, 6));
  auto plain = read_image_header(still, std::nullopt);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(plain->animated);
  // An APNG: its default image decodes as the PNG it is to any other reader.
  const Bytes moving = testing::png_animated(still);
  auto header = read_image_header(moving, std::nullopt);
  ASSERT_TRUE(header) << header.error();
  EXPECT_TRUE(header->animated);
  EXPECT_EQ(header->width, 8u);
  auto first = decode_image(moving, std::nullopt);
  ASSERT_TRUE(first) << first.error();
  // Decoding an animated file gives the default image and no error; the animated flag in the
  // header is the sign that there is more.
  EXPECT_EQ(testing::pixel_at(*first, 0, 0).r, 255);
  // Other chunks before the pixels leave it a still picture.
  auto text = read_image_header(testing::png_with_chunk(still, "tEXt", {'a', 0, 'b'}),
                                std::nullopt);
  // The added chunk holds the keyword "a", a zero separator and the text "b". It shows that an
  // extra chunk as such doesn't set the flag.
  ASSERT_TRUE(text) << text.error();
  EXPECT_FALSE(text->animated);
}

TEST(PngCodec, CutInsideTheHeaderFails) {
  Bytes png = testing::png_bytes(testing::marked_picture(8, 8));
  // Twenty bytes hold the 8-byte signature, the chunk's length and type (4 + 4) and the width (4).
  // The file ends just before the height.
  png.resize(20);
  auto header = read_image_header(png, std::nullopt);
  ASSERT_FALSE(header);
  // rfind with position 0 can match only at the very start, so this is a prefix test. The rest of
  // the message is left open.
  EXPECT_EQ(header.error().rfind("PNG image could not be decoded", 0), 0u) << header.error();
}

TEST(GifCodec, ScreenSizeAndFirstFrameOnATransparentCanvas) {
  auto header = read_image_header(testing::gif_bytes(5, 3, false), std::nullopt);
  ASSERT_TRUE(header) << header.error();
  EXPECT_EQ(header->width, 5u);
  EXPECT_EQ(header->height, 3u);
  auto picture = decode_image(testing::gif_bytes(5, 3, false), std::nullopt);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->layout, PixelLayout::kRgba8);
  // Eight bytes are the first two RGBA pixels. The frame covers one pixel, opaque red, and the
  // canvas beside it stays transparent black.
  EXPECT_EQ(std::vector<std::uint8_t>(picture->pixels.begin(), picture->pixels.begin() + 8),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0}));
  auto transparent = decode_image(testing::gif_bytes(1, 1, true), std::nullopt);
  ASSERT_TRUE(transparent) << transparent.error();
  // Byte 3 is the alpha of the single pixel, which is zero here because the frame's colour is
  // marked transparent.
  EXPECT_EQ(transparent->pixels[3], 0);
}

TEST(GifCodec, EmptyLogicalScreenFailsWithText) {
  // A frame of one pixel on a screen without width or height (a fuzzer found
  // the decoder giving a picture of no pixels for the 1023 x 0 one).
  for (auto [width, height] : {std::pair{0, 3}, {5, 0}, {0, 0}, {1023, 0}}) {
    const Bytes gif = testing::gif_bytes(width, height, false);
    // The header reader has to refuse too. Otherwise a caller could size a buffer or compute a
    // scale from a zero dimension before it ever tried to decode.
    auto header = read_image_header(gif, std::nullopt);
    ASSERT_FALSE(header) << width << " x " << height;
    EXPECT_EQ(header.error(), "GIF image could not be decoded: the image is empty");
    auto picture = decode_image(gif, std::nullopt);
    ASSERT_FALSE(picture) << width << " x " << height;
    EXPECT_EQ(picture.error(), "GIF image could not be decoded: the image is empty");
  }
}

TEST(TiffCodec, KeepsDepthAndChannels) {
  struct Case {
    int samples, bits;
    bool floating;
    PixelLayout layout;
  };
  // One to four samples per pixel map to gray, gray with alpha, RGB and RGBA. Bits and sample
  // format then choose the depth, and 32-bit floats are kept as floats.
  for (const Case& c : std::vector<Case>{{1, 8, false, PixelLayout::kL8},
                                         {2, 8, false, PixelLayout::kLa8},
                                         {3, 8, false, PixelLayout::kRgb8},
                                         {4, 16, false, PixelLayout::kRgba16},
                                         {1, 16, false, PixelLayout::kL16},
                                         {3, 32, true, PixelLayout::kRgb32F},
                                         {4, 32, true, PixelLayout::kRgba32F}}) {
    auto picture = decode_image(testing::tiff_bytes(7, 9, c.samples, c.bits, c.floating), std::nullopt);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->layout, c.layout) << c.samples << "x" << c.bits;
    EXPECT_EQ(picture->width, 7u);
    EXPECT_EQ(picture->height, 9u);
  }
}

TEST(TiffCodec, OrientationTagIsReadAndAppliedOnce) {
  const Bytes tiff = testing::tiff_bytes(6, 4, 1, 8, false, 6);
  auto header = read_image_header(tiff, std::nullopt);
  ASSERT_TRUE(header) << header.error();
  EXPECT_EQ(header->orientation, Orientation::kRotate90);
  std::string path = testing::write_temp_file("rotated.tif", tiff);
  auto upright = load_oriented_image(path);
  ASSERT_TRUE(upright) << upright.error();
  // The stored 6 x 4 becomes 4 x 6 after one quarter turn. Applying the tag a second time would
  // bring back 6 x 4.
  EXPECT_EQ(upright->width, 4u);
  EXPECT_EQ(upright->height, 6u);
  // decode_image leaves the stored orientation alone, which makes it the reference. With one byte
  // per pixel and a width of 4, index 3 of the upright picture is its top-right corner.
  auto stored = decode_image(tiff, std::nullopt);
  ASSERT_TRUE(stored);
  // Stored (0,0) lands top-right after a quarter turn clockwise.
  EXPECT_EQ(upright->pixels[3], stored->pixels[0]);
}

TEST(BmpCodec, RowOrderBitDepthsAndAlpha) {
  // Five 24-bit pixels take 15 bytes, and BMP rows are padded to a multiple of four. The decoder
  // has to skip one byte per row for the pixels to match.
  Image rgb = testing::make_picture(5, 3, PixelLayout::kRgb8, gradient);
  for (bool top_down : {false, true}) {
    for (int bits : {24, 32}) {
      auto decoded = decode_image(testing::bmp_bytes(rgb, bits, false, top_down), ImageFormat::kBmp);
      ASSERT_TRUE(decoded) << decoded.error();
      // 32-bit BI_RGB carries no alpha: the picture is opaque RGB.
      EXPECT_EQ(decoded->layout, PixelLayout::kRgb8);
      EXPECT_EQ(decoded->pixels, rgb.pixels) << bits << (top_down ? " top-down" : " bottom-up");
    }
  }
  Image rgba = testing::make_picture(4, 2, PixelLayout::kRgba8, gradient);
  auto with_alpha = decode_image(testing::bmp_bytes(rgba, 32, true, false), std::nullopt);
  ASSERT_TRUE(with_alpha) << with_alpha.error();
  // Alpha survives only because this file declares it. The same 32 bits per pixel without that
  // declaration gave RGB above.
  EXPECT_EQ(with_alpha->layout, PixelLayout::kRgba8);
  EXPECT_EQ(with_alpha->pixels, rgba.pixels);
}

TEST(BmpCodec, PaletteAndRle8) {
  // 4x2, 8-bit RLE: row 0 = 3 x index 1 then 1 x index 0; row 1 absolute 2,1,1,2.
  Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54 + 12, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 2, 0,
               0, 0, 1, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0,
               0, 0};
  // palette: black, red, green (BGRA)
  bmp.insert(bmp.end(), {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0});
  // The stream reads: 3 times index 1, once index 0, then 0 0 for end of line. Next, 0 4 announces
  // four literal indices, 2 1 1 2, and 0 1 ends the bitmap. An even literal count needs no padding
  // byte.
  bmp.insert(bmp.end(), {3, 1, 1, 0, 0, 0, 0, 4, 2, 1, 1, 2, 0, 1});
  auto picture = decode_image(bmp, std::nullopt);
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_EQ(picture->width, 4u);
  // Bottom-up: the first stored row is the bottom one.
  EXPECT_EQ(testing::pixel_at(*picture, 0, 1).r, 255);
  // The run of three stops before the last column, where the single index 0 gives black.
  EXPECT_EQ(testing::pixel_at(*picture, 3, 1).r, 0);
  EXPECT_EQ(testing::pixel_at(*picture, 0, 0).g, 255);
  EXPECT_EQ(testing::pixel_at(*picture, 1, 0).r, 255);
}

// A bottom-up BMP with a 40-byte header, `bits` per pixel, a palette of
// BGRA entries and rows already padded to four bytes.
Bytes small_bmp(std::uint32_t width, std::uint32_t height, int bits, const Bytes& palette,
                const Bytes& rows) {
  // Appends the least significant byte first, as BMP fields require: 40 becomes 28 00 00 00 in
  // hex.
  auto le32 = [](Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The pixel data starts after the 14-byte file header, the 40-byte info header and the palette.
  // A two-colour palette gives 54 + 8 = 62.
  const std::uint32_t offset = 54 + static_cast<std::uint32_t>(palette.size());
  Bytes out = {'B', 'M'};
  le32(out, offset + static_cast<std::uint32_t>(rows.size()));
  le32(out, 0);
  le32(out, offset);
  le32(out, 40);
  le32(out, width);
  // A positive height marks the rows as bottom-up, so callers pass the bottom row first.
  le32(out, height);
  // Two 16-bit fields: one colour plane, then the bits per pixel.
  out.insert(out.end(), {1, 0, static_cast<std::uint8_t>(bits), 0});
  le32(out, 0);  // BI_RGB
  le32(out, static_cast<std::uint32_t>(rows.size()));
  le32(out, 0);
  le32(out, 0);
  // Each palette entry takes four bytes, so 8 bytes count as 2 colours. An empty palette writes 0.
  le32(out, static_cast<std::uint32_t>(palette.size() / 4));
  le32(out, 0);
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

TEST(BmpCodec, PackedPalettesAnd555) {
  const Bytes black_white = {0, 0, 0, 0, 255, 255, 255, 0};
  // 1 bit: bottom row 1,0,1; top row 0,1,1 (most significant bit first).
  auto one_bit = decode_image(small_bmp(3, 2, 1, black_white, {0xA0, 0, 0, 0, 0x60, 0, 0, 0}),
                              std::nullopt);
  ASSERT_TRUE(one_bit) << one_bit.error();
  // Listed from the top row, which is the second stored one. 0x60 is 0110 0000 in binary, so its
  // first three pixels are 0, 1, 1, and 0xA0 is 1010 0000, giving 1, 0, 1.
  const std::vector<int> one_bit_red = {0, 255, 255, 255, 0, 255};
  for (std::uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(testing::pixel_at(*one_bit, i % 3, i / 3).r, one_bit_red[i]) << i;
  }
  // 4 bits: indices 1, 0 then padding; an index past the palette is black.
  auto four_bit = decode_image(small_bmp(3, 1, 4, black_white, {0x10, 0xF0, 0, 0}), std::nullopt);
  ASSERT_TRUE(four_bit) << four_bit.error();
  EXPECT_EQ(testing::pixel_at(*four_bit, 0, 0).r, 255);
  EXPECT_EQ(testing::pixel_at(*four_bit, 1, 0).r, 0);
  // 0xF0 selects index 15 from a palette of two entries. The decode still succeeds and the pixel
  // falls back to black.
  EXPECT_EQ(testing::pixel_at(*four_bit, 2, 0).r, 0);
  // 16 bits without masks: 5-5-5. 0x7C00 is full red, 0x001F full blue.
  auto rgb555 = decode_image(small_bmp(2, 1, 16, {}, {0x00, 0x7C, 0x1F, 0x00}), std::nullopt);
  ASSERT_TRUE(rgb555) << rgb555.error();
  // Each 5-bit maximum of 31 must widen to the full 255 and not stop at 31 * 8 = 248.
  EXPECT_EQ(rgb555->pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
}

TEST(BmpCodec, BadHeadersFailWithText) {
  Image rgb = testing::marked_picture(4, 4);
  Bytes bmp = testing::bmp_bytes(rgb, 24, false, false);
  // Rows of four 24-bit pixels fill 12 bytes without padding, so the cut removes real pixel data
  // from the last stored row.
  Bytes truncated(bmp.begin(), bmp.end() - 5);
  EXPECT_NE(decode_image(truncated, std::nullopt).error().find("unexpected end of file"),
            std::string::npos);
  Bytes zero_width = bmp;
  // The width field lies at offset 18, behind the 14-byte file header and the 4-byte header size.
  // The height follows at 22.
  std::memset(zero_width.data() + 18, 0, 4);
  EXPECT_FALSE(decode_image(zero_width, std::nullopt));
  Bytes huge = bmp;  // 100000 x 100000 from the header: refused before allocating
  // 100000 is 0x000186A0, stored as A0 86 01 00 in both the width and the height field.
  for (int offset : {18, 22}) {
    huge[offset] = 0xA0; huge[offset + 1] = 0x86; huge[offset + 2] = 0x01; huge[offset + 3] = 0;
  }
  auto header = read_image_header(huge, std::nullopt);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 100000u);
  EXPECT_NE(decode_image(huge, std::nullopt).error().find("limit"), std::string::npos);
}

// Every prefix of a valid file, in every format: an error or a picture, never
// a crash or an exit from inside a C library.
TEST(Decoders, SurviveEveryTruncation) {
  const Image picture = testing::make_picture(12, 10, PixelLayout::kRgb8, gradient);
  const std::vector<Bytes> files = {
      testing::with_exif_orientation(testing::jpeg_bytes(picture), 6),
      testing::png_bytes(picture),
      testing::gif_bytes(3, 2, true),
      testing::tiff_bytes(12, 10, 3, 8, false),
      testing::bmp_bytes(picture, 24, false, false),
  };
  for (const Bytes& file : files) {
    // Both ends are included: length 0 tests empty input, and the full length tests the intact
    // file.
    for (std::size_t length = 0; length <= file.size(); ++length) {
      Bytes prefix(file.begin(), file.begin() + length);
      (void)read_image_header(prefix, std::nullopt);
      (void)decode_image(prefix, std::nullopt);
    }
  }
}

// Inputs the fuzzers once stopped on; each must now give a picture or a text.
TEST(Decoders, FuzzRegressions) {
  const std::filesystem::path folder = HMR_FUZZ_REGRESSIONS;
  int seen = 0;
  // The folder comes from a macro that the build has to define. The iterator throws if the folder
  // can't be opened, which fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Each file is also forced through the BMP decoder further down, so bytes that detection would
    // send elsewhere reach it too.
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    (void)read_image_header(bytes, std::nullopt);
    (void)decode_image(bytes, std::nullopt);
    (void)decode_image(bytes, ImageFormat::kBmp);
    ++seen;
  }
  // An empty folder would run no input at all and otherwise pass unnoticed.
  EXPECT_GT(seen, 0);
  // A PNG declaring a 1.2 GB eXIf chunk in 109 bytes: refused, not allocated.
  std::ifstream in(folder / "png-huge-exif-chunk.png", std::ios::binary);
  Bytes huge((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(read_image_header(huge, std::nullopt));
}

TEST(Decoders, RunConcurrently) {
  const Bytes jpeg = testing::jpeg_bytes(testing::make_picture(64, 48, PixelLayout::kRgb8, gradient));
  const Bytes tiff = testing::tiff_bytes(16, 16, 3, 8, false);
  Bytes broken = tiff;
  // Half a file makes decodes fail in between good ones, so error state shared between threads
  // could show up as a failure of an intact picture.
  broken.resize(broken.size() / 2);
  // Eight threads may add to this at once, so it has to be atomic.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The threads share the input buffers by reference. That holds because nothing writes to them
    // after this point and the joins come before they go out of scope.
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (!decode_image(jpeg, std::nullopt)) ++failures;
        if (!decode_image(tiff, std::nullopt)) ++failures;
        (void)decode_image(broken, std::nullopt);
      }
    });
  }
  // Joining comes before the count is read, so all 8 * 20 * 2 = 320 checked decodes are in it.
  // Destroying a thread that is still joinable would end the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace hmr::media::image
