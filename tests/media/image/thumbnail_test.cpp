/*
 * Checks thumbnails and reduced pictures from end to end: a picture is synthesised, encoded, often
 * written to a temporary file, shrunk into a box, and the result decoded again. Sizes and MIME
 * types are compared exactly, while lossy pixels are held to loose thresholds or a mean
 * difference. Where there is a shortcut that shrinks while decoding, the reference is the long way
 * round: decode all, orient, then scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image_fixtures.h"
#include "media/image/byte_input.h"
#include "media/image/codec_internal.h"
#include "media/image/image_codec.h"

namespace hmr::media::image {
namespace {

using testing::Bytes;

// Wraps at 256, so it has hard edges: for channel 0 in row 0, x = 51 gives 255/255 and x = 52
// gives 4/255. That suits tests of size and type; pixel comparisons use soft() instead.
double gradient(std::uint32_t x, std::uint32_t y, int c) { return ((x * 5 + y * 9 + c * 40) % 256) / 255.0; }

// A header that cannot be read is recorded as a failure and gives an empty Size, so the test runs
// on to its next check.
Size size_of(const EncodedImage& encoded) {
  auto header = read_image_header(encoded.bytes, std::nullopt);
  EXPECT_TRUE(header) << header.error();
  return header ? Size{header->width, header->height} : Size{};
}

TEST(EncodeThumbnail, AlphaDecidesBetweenJpegAndPng) {
  struct Case {
    PixelLayout layout;
    std::string_view mime;
  };
  for (const Case& c : std::vector<Case>{{PixelLayout::kL8, kJpegMime},
                                         {PixelLayout::kL16, kJpegMime},
                                         {PixelLayout::kRgb16, kJpegMime},
                                         {PixelLayout::kRgb32F, kJpegMime},
                                         {PixelLayout::kLa8, kPngMime},
                                         {PixelLayout::kLa16, kPngMime},
                                         {PixelLayout::kRgba8, kPngMime},
                                         {PixelLayout::kRgba32F, kPngMime}}) {
    // 40x20 in a box of 16 scales by 16/40, hence 16x8 for every layout.
    auto encoded = encode_thumbnail(testing::make_picture(40, 20, c.layout, gradient), 16);
    ASSERT_TRUE(encoded) << encoded.error();
    EXPECT_EQ(encoded->mime, c.mime) << static_cast<int>(c.layout);
    EXPECT_EQ(size_of(*encoded), (Size{16, 8}));
    auto decoded = decode_image(encoded->bytes, std::nullopt);
    ASSERT_TRUE(decoded);
    // JPEG thumbnails are 8-bit colour; PNG ones 8-bit RGBA.
    EXPECT_EQ(decoded->layout, c.mime == kPngMime ? PixelLayout::kRgba8 : PixelLayout::kRgb8);
  }
}

TEST(EncodeThumbnail, NeverEnlarges) {
  // The height equals the box, so nothing may change, although the width would have room to grow.
  auto small = encode_thumbnail(testing::make_picture(200, 1024, PixelLayout::kRgb8, gradient), 1024);
  ASSERT_TRUE(small);
  EXPECT_EQ(size_of(*small), (Size{200, 1024}));
  // One less than the height forces a scale of 1023/1024; the width becomes 199.8 and rounds back
  // to 200.
  auto fitted = encode_thumbnail(testing::make_picture(200, 1024, PixelLayout::kRgb8, gradient), 1023);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(size_of(*fitted), (Size{200, 1023}));
}

TEST(MakeFileThumbnail, TargetComesFromTheFullOrientedSize) {
  // Orientation 6 swaps the sides: 40x30 stored is 30x40 upright, and in a box of 16 that gives
  // 12x16. Fitting the stored size without the turn would give 16x12.
  const Bytes jpeg = testing::with_exif_orientation(
      testing::jpeg_bytes(testing::marked_picture(40, 30)), 6);
  auto thumb = make_file_thumbnail(testing::write_temp_file("exif6.jpg", jpeg), 16);
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ(thumb->mime, kJpegMime);
  EXPECT_EQ(size_of(*thumb), (Size{12, 16}));
  // Upright: the stored top-left quadrant now sits top-right.
  auto decoded = decode_image(thumb->bytes, std::nullopt);
  ASSERT_TRUE(decoded);
  // The thresholds leave room for JPEG loss and for blending at the quadrant borders; both points
  // lie well inside their quadrants of the 12x16 result.
  EXPECT_GT(testing::pixel_at(*decoded, 10, 2).r, 180);
  EXPECT_LT(testing::pixel_at(*decoded, 1, 2).r, 80);
}

// Only type and size are compared here, not pixels. Both paths must round alike, also for turned
// files.
TEST(MakeFileThumbnail, MatchesTheSlowPathForEveryFormat) {
  const Image picture = testing::make_picture(1000, 600, PixelLayout::kRgb8, gradient);
  struct Case {
    std::string name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"big.jpg", testing::jpeg_bytes(picture)},
      {"big-rotated.jpg", testing::with_exif_orientation(testing::jpeg_bytes(picture), 8)},
      {"big.png", testing::png_bytes(picture)},
      {"big.bmp", testing::bmp_bytes(picture, 24, false, false)},
      {"big.tif", testing::tiff_bytes(300, 500, 4, 16, false)},
      {"screen.gif", testing::gif_bytes(700, 20, false)},
  };
  // 999 is just below the long side of the 1000x600 pictures and 1024 above it, so both a slight
  // shrink and no shrink at all are covered.
  for (std::uint32_t box : {16u, 256u, 999u, 1024u}) {
    for (const Case& c : cases) {
      std::string path = testing::write_temp_file(c.name, c.bytes);
      auto fast = make_file_thumbnail(path, box);
      ASSERT_TRUE(fast) << c.name << ": " << fast.error();
      // The long way: the whole file is decoded and turned upright before it is scaled.
      auto upright = load_oriented_image(path);
      ASSERT_TRUE(upright) << upright.error();
      auto slow = encode_thumbnail(std::move(upright).value(), box);
      ASSERT_TRUE(slow) << slow.error();
      EXPECT_EQ(fast->mime, slow->mime) << c.name;
      EXPECT_EQ(size_of(*fast), size_of(*slow)) << c.name << " in " << box;
    }
  }
}

// The mean difference of two same-sized pictures in 8-bit RGB levels.
double mean_difference(const Image& a, const Image& b) {
  const Image x = to_rgb8(a), y = to_rgb8(b);
  EXPECT_EQ(x.pixels.size(), y.pixels.size());
  // 255 is the largest mean possible, so a mismatch or an empty picture fails whatever limit the
  // caller sets.
  if (x.pixels.size() != y.pixels.size() || x.pixels.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < x.pixels.size(); ++i) sum += std::abs(x.pixels[i] - y.pixels[i]);
  return sum / static_cast<double>(x.pixels.size());
}

// Stays within 0.1 to 0.9 and changes slowly, one wave taking about 144 pixels across and 107
// down. Without hard edges, different ways of averaging stay close, and a large difference points
// to misplaced content. The channel shifts the phase, so the channels differ.
double soft(std::uint32_t x, std::uint32_t y, int c) {
  return 0.5 + 0.4 * std::sin(x / 23.0 + c) * std::cos(y / 17.0 - c);
}

TEST(MakeFileReduced, AJpegShrunkWhileDecodingLooksLikeTheWholePictureScaled) {
  // 401 x 301 stored: the boxes reach every decoding scale (1/1, 1/2, 1/4, and
  // 1/8 from the DC coefficients), with odd sizes and exact halves.
  const Image picture = testing::make_picture(401, 301, PixelLayout::kRgb8, soft);
  struct Case {
    std::string name;
    Bytes bytes;
    // Selects the tight limit of 0.5 levels, since scaling has no detail to average differently.
    bool flat;
  };
  const std::vector<Case> cases = {
      {"colour.jpg", testing::jpeg_bytes(picture), false},
      {"turned.jpg", testing::with_exif_orientation(testing::jpeg_bytes(picture), 6), false},
      {"mirrored.jpg", testing::with_exif_orientation(testing::jpeg_bytes(picture), 2), false},
      {"gray.jpg", testing::plain_jpeg_bytes(401, 301, 1, 90), true},
      {"cmyk.jpg", testing::plain_jpeg_bytes(401, 301, 4, 200), true},
  };
  // With the long side 401, a box of 201 is the half rounded up (200.5), and 9 asks for far less
  // than 1/8.
  for (const std::uint32_t box : {400u, 301u, 201u, 150u, 100u, 77u, 40u, 9u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " in " + std::to_string(box));
      const std::string path = testing::write_temp_file(c.name, c.bytes);
      auto reduced = make_file_reduced(path, box);
      ASSERT_TRUE(reduced) << reduced.error();
      EXPECT_EQ(reduced->mime, kJpegMime);
      auto upright = load_oriented_image(path);
      ASSERT_TRUE(upright) << upright.error();
      // The expected size comes from the upright picture, so for the file with orientation 6 it is
      // fitted from 301x401.
      const Size size = fit_size(upright->width, upright->height, box);
      EXPECT_EQ(size_of(*reduced), size);
      auto shown = decode_image(reduced->bytes, std::nullopt);
      ASSERT_TRUE(shown) << shown.error();
      // The DCT's own scaling (and at 1/8 the halved colour's DC alone)
      // differs from averaging more the smaller it decodes, as for
      // thumbnails; a picture misplaced or wrongly turned differs by tens of
      // levels.
      const double most = c.flat ? 0.5 : box >= 150 ? 2.5 : 10.0;
      EXPECT_LT(mean_difference(*shown, downscale(*upright, size)), most);
    }
  }
}

// Turning inside the decoder must give the very bytes that turning afterwards gives; no tolerance
// is allowed, because both start from the same JPEG and the same target.
TEST(MakeFileReduced, AJpegTurnedWhileShrinkingIsTheShrunkPictureTurned) {
  const Image picture = testing::make_picture(203, 117, PixelLayout::kRgb8, soft);
  const Bytes colour = testing::jpeg_bytes(picture);
  const Bytes gray = testing::plain_jpeg_bytes(203, 117, 1, 90);
  // Decoded at 1/1, 1/2 and 1/4 and shrunk in strips, and at 1/8 from the DC
  // coefficients (turned after).
  for (const Size target : {Size{203, 117}, Size{150, 90}, Size{51, 30}, Size{20, 11}}) {
    for (const Bytes* bytes : {&colour, &gray}) {
      // The unturned decode is made once for each target and file and serves as the reference for
      // all eight orientations.
      MemoryInput plain_input(*bytes);
      Result<detail::FittedJpeg> plain = detail::decode_jpeg_fitted(plain_input, target);
      ASSERT_TRUE(plain) << plain.error();
      for (int value = 1; value <= 8; ++value) {
        const auto turn = static_cast<Orientation>(value);
        SCOPED_TRACE(std::to_string(target.width) + " wide, orientation " + std::to_string(value));
        MemoryInput input(*bytes);
        // The target is given in the stored orientation: 51x30 with a quarter turn comes out as
        // 30x51.
        Result<detail::FittedJpeg> turned = detail::decode_jpeg_fitted(input, target, turn);
        ASSERT_TRUE(turned) << turned.error();
        const Image expected = apply_orientation(plain->picture, turn);
        EXPECT_EQ(turned->picture.width, expected.width);
        EXPECT_EQ(turned->picture.height, expected.height);
        EXPECT_EQ(turned->picture.pixels, expected.pixels);
      }
    }
  }
}

TEST(MakeFileReduced, ErrorsAreTheDecodersTexts) {
  Bytes cut = testing::jpeg_bytes(testing::make_picture(400, 300, PixelLayout::kRgb8, soft));
  cut.resize(cut.size() / 2);  // within the entropy-coded data: the rest decodes as gray
  // A truncated body still counts as success, and the size follows the header: 400x300 in 100 is
  // 100x75.
  auto partial = make_file_reduced(testing::write_temp_file("cut.jpg", cut), 100);
  ASSERT_TRUE(partial) << partial.error();
  EXPECT_EQ(size_of(*partial), (Size{100, 75}));
  Bytes headless = testing::jpeg_bytes(testing::make_picture(40, 30, PixelLayout::kRgb8, soft));
  // 20 bytes end before any scan, so here decoding has to fail.
  headless.resize(20);
  auto refused = make_file_reduced(testing::write_temp_file("headless.jpg", headless), 16);
  ASSERT_FALSE(refused);
  // rfind with position 0 matches only at the start, which makes this a prefix check; the rest of
  // the text is left open.
  EXPECT_EQ(refused.error().rfind("JPEG image could not be decoded: ", 0), 0u) << refused.error();
}

TEST(MakeFileThumbnail, ErrorsAreTexts) {
  EXPECT_EQ(make_file_thumbnail("/nonexistent/a.jpg", 64).error(),
            "No such file or directory (os error 2)");
  // WebP content under a .png name: the error names WebP, so the content decides and not the
  // extension.
  std::string webp = testing::write_temp_file("w.png", testing::webp_signature_bytes());
  EXPECT_EQ(make_file_thumbnail(webp, 64).error(), "The image format WebP is not supported");
  // The header alone declares 1.6 billion pixels, and the refusal has to mention a limit rather
  // than the absent image data.
  std::string huge = testing::write_temp_file("huge.png", testing::png_header_only(40000, 40000, 16, 2));
  EXPECT_NE(make_file_thumbnail(huge, 64).error().find("limit"), std::string::npos)
      << make_file_thumbnail(huge, 64).error();
}

TEST(MakeBytesThumbnail, SignatureOnlyAndNoOrientation) {
  const Bytes jpeg = testing::with_exif_orientation(
      testing::jpeg_bytes(testing::marked_picture(40, 30)), 6);
  auto thumb = make_bytes_thumbnail(jpeg, 16);
  ASSERT_TRUE(thumb) << thumb.error();
  // The same bytes as in the file test above, but 40x30 gives 16x12 here: the orientation tag is
  // not applied.
  EXPECT_EQ(size_of(*thumb), (Size{16, 12}));
  EXPECT_EQ(make_bytes_thumbnail(Bytes{1, 2, 3}, 16).error(),
            "The image format could not be determined");
}

TEST(LoadAsPng, KeepsSixteenBitsAndTurnsFloatIntoRgba8) {
  std::string gray16 = testing::write_temp_file("gray16.tif", testing::tiff_bytes(5, 4, 1, 16, false, 8));
  auto png = load_as_png(gray16);
  ASSERT_TRUE(png) << png.error();
  auto decoded = decode_image(*png, std::nullopt);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->layout, PixelLayout::kL16);
  EXPECT_EQ(decoded->width, 4u);  // orientation 8 applied
  std::string rgbf = testing::write_temp_file("float.tif", testing::tiff_bytes(5, 4, 3, 32, true));
  // The PNG for float samples has 8 bits, and it gains an alpha channel although the source has
  // three components.
  auto from_float = load_as_png(rgbf);
  ASSERT_TRUE(from_float) << from_float.error();
  EXPECT_EQ(decode_image(*from_float, std::nullopt)->layout, PixelLayout::kRgba8);
}

}  // namespace
}  // namespace hmr::media::image
