#include "media/image/area_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace hmr::media::image::detail {
namespace {

// Every target sample as the plain mean of the source area it covers,
// overlaps measured in source pixels, in double precision.
std::vector<double> area_mean(const std::vector<std::uint8_t>& source, Size from, Size to,
                              int channels) {
  std::vector<double> out(std::size_t{to.width} * to.height * channels);
  const double sx = static_cast<double>(from.width) / to.width;
  const double sy = static_cast<double>(from.height) / to.height;
  auto overlap = [](double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
  };
  for (std::uint32_t ty = 0; ty < to.height; ++ty) {
    for (std::uint32_t tx = 0; tx < to.width; ++tx) {
      for (int c = 0; c < channels; ++c) {
        double sum = 0;
        for (std::uint32_t y = 0; y < from.height; ++y) {
          const double wy = overlap(ty * sy, (ty + 1) * sy, y, y + 1.0);
          if (wy == 0) continue;
          for (std::uint32_t x = 0; x < from.width; ++x) {
            const double wx = overlap(tx * sx, (tx + 1) * sx, x, x + 1.0);
            sum += wx * wy * source[(std::size_t{y} * from.width + x) * channels + c];
          }
        }
        out[(std::size_t{ty} * to.width + tx) * channels + c] = sum / (sx * sy);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> scaled(const std::vector<std::uint8_t>& source, Size from, Size to,
                                 int channels, Orientation turn = Orientation::kNormal) {
  std::vector<std::uint8_t> out(std::size_t{to.width} * to.height * channels, 0xAB);
  AreaScaler scaler(from, to, channels, out.data(), turn);
  const std::size_t row = std::size_t{from.width} * channels;
  for (std::uint32_t y = 0; y < from.height; ++y) scaler.push_row(source.data() + row * y);
  scaler.push_row(source.data());  // one too many: ignored
  return out;
}

TEST(AreaScaler, MatchesThePlainAreaMeanWithinHalfALevel) {
  struct Case {
    Size from, to;
  };
  const std::vector<Case> cases = {
      {{16, 16}, {8, 8}},    // exact factors
      {{24, 12}, {3, 4}},    // 8 and 3
      {{7, 5}, {3, 2}},      // odd sizes, every source row straddling somewhere
      {{31, 17}, {20, 11}},  // less than half gone: rows in two target rows
      {{3000, 3}, {1920, 2}},  // the photo's ratio across
      {{9, 1}, {4, 1}},      // one row
      {{1, 9}, {1, 4}},      // one column
      {{13, 7}, {1, 1}},     // all in one pixel
      {{5, 4}, {5, 4}},      // the same size
  };
  for (const int channels : {1, 2, 3, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.from.width) + "x" + std::to_string(c.from.height) + " to " +
                   std::to_string(c.to.width) + "x" + std::to_string(c.to.height) + ", " +
                   std::to_string(channels) + " channels");
      std::vector<std::uint8_t> source(std::size_t{c.from.width} * c.from.height * channels);
      std::uint32_t noise = 12345;
      for (std::uint8_t& sample : source) {
        noise = noise * 1103515245u + 12345u;
        sample = static_cast<std::uint8_t>(noise >> 23);
      }
      const std::vector<double> expected = area_mean(source, c.from, c.to, channels);
      const std::vector<std::uint8_t> got = scaled(source, c.from, c.to, channels);
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_LE(std::abs(got[i] - expected[i]), 0.52) << "sample " << i;
      }
      if (c.from == c.to) {
        EXPECT_EQ(got, source);
      }
    }
  }
}

TEST(AreaScaler, TurnsAsItWritesExactlyAsApplyOrientationTurnsAfter) {
  struct Case {
    Size from, to;
  };
  // Square, wide, tall, one row, one column, one pixel.
  const std::vector<Case> cases = {
      {{16, 16}, {7, 7}}, {{31, 17}, {20, 11}}, {{9, 23}, {4, 13}},
      {{9, 1}, {4, 1}},   {{1, 9}, {1, 5}},     {{13, 7}, {1, 1}},
  };
  const PixelLayout layouts[] = {PixelLayout::kL8, PixelLayout::kLa8, PixelLayout::kRgb8,
                                 PixelLayout::kRgba8};
  for (const int channels : {1, 2, 3, 4}) {
    for (const Case& c : cases) {
      std::vector<std::uint8_t> source(std::size_t{c.from.width} * c.from.height * channels);
      std::uint32_t noise = 777;
      for (std::uint8_t& sample : source) {
        noise = noise * 1103515245u + 12345u;
        sample = static_cast<std::uint8_t>(noise >> 23);
      }
      Image upright;
      upright.width = c.to.width;
      upright.height = c.to.height;
      upright.layout = layouts[channels - 1];
      upright.pixels = scaled(source, c.from, c.to, channels);
      for (int value = 1; value <= 8; ++value) {
        const auto turn = static_cast<Orientation>(value);
        SCOPED_TRACE(std::to_string(c.to.width) + "x" + std::to_string(c.to.height) + ", " +
                     std::to_string(channels) + " channels, orientation " + std::to_string(value));
        EXPECT_EQ(scaled(source, c.from, c.to, channels, turn),
                  apply_orientation(upright, turn).pixels);
      }
    }
  }
}

TEST(AreaScaler, PlanesShrunkEachByItsOwnScalerInterleaveAsOnePictureShrunk) {
  const Size from{31, 17};
  const Size to{20, 11};
  std::vector<std::uint8_t> source(std::size_t{from.width} * from.height * 3);
  std::uint32_t noise = 4242;
  for (std::uint8_t& sample : source) {
    noise = noise * 1103515245u + 12345u;
    sample = static_cast<std::uint8_t>(noise >> 23);
  }
  for (const Orientation turn : {Orientation::kNormal, Orientation::kRotate90}) {
    std::vector<std::uint8_t> out(std::size_t{to.width} * to.height * 3, 0xAB);
    std::vector<AreaScaler> planes;
    for (int c = 0; c < 3; ++c) planes.emplace_back(from, to, 1, out.data() + c, turn, 3);
    std::vector<std::uint8_t> row(from.width);
    for (std::uint32_t y = 0; y < from.height; ++y) {
      for (int c = 0; c < 3; ++c) {
        for (std::uint32_t x = 0; x < from.width; ++x) {
          row[x] = source[(std::size_t{y} * from.width + x) * 3 + c];
        }
        planes[c].push_row(row.data());
      }
    }
    EXPECT_EQ(out, scaled(source, from, to, 3, turn)) << "orientation " << static_cast<int>(turn);
  }
}

TEST(AreaScaler, KeepsAFlatPictureExactlyAndReachesFullWhite) {
  for (const std::uint8_t level : {0, 1, 128, 254, 255}) {
    const std::vector<std::uint8_t> flat(std::size_t{37} * 23 * 3, level);
    const std::vector<std::uint8_t> got = scaled(flat, {37, 23}, {10, 9}, 3);
    EXPECT_EQ(got, std::vector<std::uint8_t>(std::size_t{10} * 9 * 3, level)) << int{level};
  }
}

}  // namespace
}  // namespace hmr::media::image::detail
