/*
 * Checks the picture arithmetic on inputs small enough to work out by hand: fitting a size into a
 * box, averaging down, turning and converting between layouts. Typed sample values are packed into
 * an image's byte buffer, passed through one operation and read back as the same type. Integer
 * results are compared exactly, float ones within a small tolerance.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image_fixtures.h"
#include "media/image/image_codec.h"

namespace hmr::media::image {
namespace {

struct FitCase {
  std::uint32_t width, height, box;
  Size expected;
};

// The long side becomes the box and the other is rounded: 300x200 in 256 gives 170.67, so 171. A
// side never falls to 0: 3x1000 in 16 gives 0.048, which is held at 1. Pictures that already fit
// keep their size.
TEST(FitSize, Examples) {
  const std::vector<FitCase> cases = {
      {4000, 3000, 256, {256, 192}}, {3000, 4000, 256, {192, 256}},
      {1000, 3, 256, {256, 1}},      {300, 200, 256, {256, 171}},
      {256, 100, 256, {256, 100}},   {100, 50, 256, {100, 50}},
      {200, 1024, 1024, {200, 1024}}, {200, 1024, 1023, {200, 1023}},
      {3, 1000, 16, {1, 16}},        {6000, 4000, 256, {256, 171}},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(fit_size(c.width, c.height, c.box), c.expected)
        << c.width << "x" << c.height << " in " << c.box;
  }
}

// T has to be the layout's sample type, and the number of values a multiple of its channels: nine
// floats as kRgb32F make a row 3 pixels wide. The samples are copied in the machine's own byte
// order.
template <class T>
Image row_of(PixelLayout layout, std::vector<T> values) {
  Image picture;
  picture.width = static_cast<std::uint32_t>(values.size() / channel_count(layout));
  picture.height = 1;
  picture.layout = layout;
  picture.pixels.resize(values.size() * sizeof(T));
  std::memcpy(picture.pixels.data(), values.data(), picture.pixels.size());
  return picture;
}

// The reverse of row_of, with the same demand on T; memcpy avoids reading the byte buffer through
// a pointer of another type.
template <class T>
std::vector<T> samples_of(const Image& picture) {
  std::vector<T> values(picture.pixels.size() / sizeof(T));
  std::memcpy(values.data(), picture.pixels.data(), picture.pixels.size());
  return values;
}

TEST(Downscale, AveragesByCoveredFractionInEveryDepth) {
  // Three pixels into two: each target covers 1.5 sources.
  Image gray8 = downscale(row_of<std::uint8_t>(PixelLayout::kL8, {0, 90, 180}), {2, 1});
  // The middle pixel counts half on each side: (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) / 1.5 =
  // 150.
  EXPECT_EQ(samples_of<std::uint8_t>(gray8), (std::vector<std::uint8_t>{30, 150}));
  EXPECT_EQ(gray8.layout, PixelLayout::kL8);

  Image gray16 = downscale(row_of<std::uint16_t>(PixelLayout::kL16, {0, 9000, 18000}), {2, 1});
  EXPECT_EQ(samples_of<std::uint16_t>(gray16), (std::vector<std::uint16_t>{3000, 15000}));

  Image rgb_float =
      downscale(row_of<float>(PixelLayout::kRgb32F, {0, 0, 0, 0.9f, 0.9f, 0.9f, 1.8f, 1.8f, 1.8f}),
                {2, 1});
  std::vector<float> f = samples_of<float>(rgb_float);
  ASSERT_EQ(f.size(), 6u);
  EXPECT_NEAR(f[0], 0.3f, 1e-5);
  // Index 3 is the first channel of the second pixel: (0.45 + 1.8) / 1.5 = 1.5. Float samples
  // above 1 are not clipped.
  EXPECT_NEAR(f[3], 1.5f, 1e-5);
}

TEST(Downscale, TwoDimensionsAndNoEnlarging) {
  Image picture = testing::marked_picture(40, 30);
  Image half = downscale(picture, {20, 15});
  EXPECT_EQ(half.width, 20u);
  EXPECT_EQ(half.height, 15u);
  // Opposite corners are averages taken wholly inside one quadrant, so they stay exact.
  EXPECT_EQ(testing::pixel_at(half, 0, 0).r, 255);
  EXPECT_EQ(testing::pixel_at(half, 19, 14).r, 0);
  // A target larger than the picture leaves the size as it is.
  Image same = downscale(picture, {80, 60});
  EXPECT_EQ(same.width, 40u);
}

// A 3x2 picture whose stored top-left pixel is marked; where does it go?
TEST(ApplyOrientation, MovesTheMarkedCorner) {
  struct Case {
    Orientation orientation;
    std::uint32_t width, height;  // result
    std::uint32_t x, y;           // where the mark lands
  };
  // One mark is enough: two result shapes times four corners give eight different outcomes, one
  // for each orientation. For kRotate90 the stored top-left lands at x = 1, y = 0 of a 2x3
  // picture.
  const std::vector<Case> cases = {
      {Orientation::kNormal, 3, 2, 0, 0},
      {Orientation::kFlipHorizontal, 3, 2, 2, 0},
      {Orientation::kRotate180, 3, 2, 2, 1},
      {Orientation::kFlipVertical, 3, 2, 0, 1},
      {Orientation::kRotate90FlipHorizontal, 2, 3, 0, 0},
      {Orientation::kRotate90, 2, 3, 1, 0},
      {Orientation::kRotate270FlipHorizontal, 2, 3, 1, 2},
      {Orientation::kRotate270, 2, 3, 0, 2},
  };
  for (const Case& c : cases) {
    // Built anew in each round, because the picture is moved into the call. With two bytes per
    // sample, a turn that moved single bytes would show.
    Image picture = testing::make_picture(3, 2, PixelLayout::kL16,
                                          [](std::uint32_t x, std::uint32_t y, int) -> double {
                                            return x == 0 && y == 0 ? 1.0 : 0.0;
                                          });
    Image turned = apply_orientation(std::move(picture), c.orientation);
    ASSERT_EQ(turned.width, c.width);
    ASSERT_EQ(turned.height, c.height);
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        const bool marked = x == c.x && y == c.y;
        EXPECT_EQ(testing::pixel_at(turned, x, y).r, marked ? 255 : 0)
            << "orientation " << static_cast<int>(c.orientation) << " at " << x << "," << y;
      }
    }
  }
}

TEST(Conversions, GrayRepeatsDeepSamplesScaleAndAlphaIsDroppedOrAdded) {
  // 16-bit samples scale by 1/257: 65535 becomes 255 and 32896 exactly 128. That 128 is an alpha
  // value, so it appears only in the RGBA result.
  Image la16 = row_of<std::uint16_t>(PixelLayout::kLa16, {65535, 32896, 0, 65535});
  Image rgb = to_rgb8(la16);
  EXPECT_EQ(rgb.pixels, (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0}));
  Image rgba = to_rgba8(la16);
  EXPECT_EQ(rgba.pixels, (std::vector<std::uint8_t>{255, 255, 255, 128, 0, 0, 0, 255}));
  // Floats are clamped to 0..1 first, so 2.0 gives 255 and -1.0 gives 0; 0.5 is 127.5 and rounds
  // up to 128. The added alpha is opaque.
  Image opaque = to_rgba8(row_of<float>(PixelLayout::kRgb32F, {2.0f, -1.0f, 0.5f}));
  EXPECT_EQ(opaque.pixels, (std::vector<std::uint8_t>{255, 0, 128, 255}));
}

}  // namespace
}  // namespace hmr::media::image
