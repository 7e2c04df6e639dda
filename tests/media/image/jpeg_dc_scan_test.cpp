// The 1/8-scale JPEG decoder that reads DC coefficients only, checked against
// libjpeg's own 1/8 output on the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "image_fixtures.h"
#include "libjpeg_reference.h"
#include "media/image/byte_input.h"
#include "media/image/codec_internal.h"

namespace hmr::media::image {
namespace {

using testing::Bytes;
using testing::JpegWriteOptions;
using testing::libjpeg_eighth;

// Fine detail and full-range values, so blocks carry many AC coefficients
// and DC values reach both ends.
double detailed(std::uint32_t x, std::uint32_t y, int c) {
  const std::uint32_t hash =
      (x * 73856093u) ^ (y * 19349663u) ^ (static_cast<std::uint32_t>(c) * 83492791u);
  const double noise = (hash % 1000) / 1000.0;
  const double wave = 0.5 + 0.5 * std::sin(x / 5.0 + c) * std::cos(y / 3.0);
  return 0.6 * wave + 0.4 * noise;
}

double neutral(std::uint32_t x, std::uint32_t y, int) { return detailed(x, y, 0); }

// Quality 90 and every component at full resolution, as many cameras and
// editors write their best setting.
constexpr JpegWriteOptions kFineWithoutSubsampling{.quality = 90, .luma_h = 1, .luma_v = 1};

std::optional<Image> dc_only(const Bytes& jpeg, Size at_least = {1, 1}) {
  MemoryInput input(jpeg);
  return detail::decode_jpeg_dc_scaled(input, at_least);
}

// The codec's whole JPEG path asked for a small picture: it decodes at 1/8.
Result<Image> codec_eighth(const Bytes& jpeg, Size at_least = {1, 1}) {
  MemoryInput input(jpeg);
  return detail::decode_jpeg(input, at_least);
}

double mean_difference(const Image& a, const Image& b) {
  double total = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) total += std::abs(a.pixels[i] - b.pixels[i]);
  return total / static_cast<double>(a.pixels.size());
}

void expect_same_picture(const Image& actual, const Image& expected, const std::string& label) {
  ASSERT_EQ(actual.width, expected.width) << label;
  ASSERT_EQ(actual.height, expected.height) << label;
  ASSERT_EQ(actual.layout, expected.layout) << label;
  std::size_t first_difference = 0;
  while (first_difference < actual.pixels.size() &&
         actual.pixels[first_difference] == expected.pixels[first_difference]) {
    ++first_difference;
  }
  EXPECT_EQ(first_difference, actual.pixels.size()) << label << ": first difference at byte "
                                                    << first_difference;
}

struct Shape {
  std::uint32_t width;
  std::uint32_t height;
};
constexpr Shape kShapes[] = {{8, 8}, {1, 1}, {13, 7}, {203, 141}, {1, 300}, {300, 2}, {64, 48}};

TEST(JpegDcScan, MatchesLibjpegExactlyWhereNoChromaIsSubsampled) {
  for (PixelLayout layout : {PixelLayout::kL8, PixelLayout::kRgb8}) {
    for (const Shape& shape : kShapes) {
      for (unsigned restart : {0u, 1u, 5u}) {
        for (bool optimize : {false, true}) {
          JpegWriteOptions options = kFineWithoutSubsampling;
          options.restart_interval = restart;
          options.optimize_coding = optimize;
          const Bytes jpeg = testing::libjpeg_encode(
              testing::make_picture(shape.width, shape.height, layout, detailed), options);
          const std::string label =
              std::to_string(shape.width) + "x" + std::to_string(shape.height) +
              (layout == PixelLayout::kL8 ? " gray" : " rgb") + " restart " +
              std::to_string(restart) + (optimize ? " optimised" : "");
          std::optional<Image> reference = libjpeg_eighth(jpeg);
          ASSERT_TRUE(reference) << label;
          std::optional<Image> fast = dc_only(jpeg);
          ASSERT_TRUE(fast) << label << ": the DC decoder declined";
          expect_same_picture(*fast, *reference, label);
          Result<Image> codec = codec_eighth(jpeg);
          ASSERT_TRUE(codec) << label << ": " << codec.error();
          expect_same_picture(*codec, *reference, label + " through decode_jpeg");
        }
      }
    }
  }
}

struct Sampling {
  int h;
  int v;
  const char* name;
};
constexpr Sampling kSubsampled[] = {{2, 2, "4:2:0"}, {2, 1, "4:2:2"}, {1, 2, "4:4:0"}};

TEST(JpegDcScan, SubsampledFilesPlaceEveryLumaBlock) {
  // Neutral colours carry flat chroma, so the picture depends on luma alone
  // and must match libjpeg exactly: every block of each MCU in its place.
  for (const Sampling& sampling : kSubsampled) {
    for (const Shape& shape : kShapes) {
      for (unsigned restart : {0u, 3u}) {
        JpegWriteOptions options = kFineWithoutSubsampling;
        options.luma_h = sampling.h;
        options.luma_v = sampling.v;
        options.restart_interval = restart;
        const Bytes jpeg = testing::libjpeg_encode(
            testing::make_picture(shape.width, shape.height, PixelLayout::kRgb8, neutral), options);
        const std::string label = std::string(sampling.name) + " " + std::to_string(shape.width) +
                                  "x" + std::to_string(shape.height) + " restart " +
                                  std::to_string(restart);
        std::optional<Image> fast = dc_only(jpeg);
        ASSERT_TRUE(fast) << label << ": the DC decoder declined";
        expect_same_picture(*fast, *libjpeg_eighth(jpeg), label);
      }
    }
  }
}

TEST(JpegDcScan, SubsampledFilesFollowTheDcRuleExactly) {
  // In colour: every block of each MCU in its place and each plane brought up
  // as the rule says, held to the coefficients libjpeg reads.
  struct Factors {
    int luma_h, luma_v, chroma_h, chroma_v;
    const char* name;
  };
  constexpr Factors kUpsampled[] = {
      {2, 2, 1, 1, "4:2:0"},
      {2, 1, 1, 1, "4:2:2"},
      {1, 2, 1, 1, "4:4:0"},
      {1, 1, 2, 2, "chroma 2x2 against luma 1x1"},
      {2, 2, 2, 1, "chroma 2x1 against luma 2x2"},
  };
  for (const Factors& factors : kUpsampled) {
    for (const Shape& shape : kShapes) {
      JpegWriteOptions options = kFineWithoutSubsampling;
      options.luma_h = factors.luma_h;
      options.luma_v = factors.luma_v;
      options.chroma_h = factors.chroma_h;
      options.chroma_v = factors.chroma_v;
      options.restart_interval = shape.width % 2 ? 2 : 0;
      const Bytes jpeg = testing::libjpeg_encode(
          testing::make_picture(shape.width, shape.height, PixelLayout::kRgb8, detailed), options);
      const std::string label = std::string(factors.name) + " " + std::to_string(shape.width) +
                                "x" + std::to_string(shape.height);
      std::optional<testing::DcRulePicture> rule = testing::dc_rule_eighth(jpeg);
      ASSERT_TRUE(rule) << label;
      EXPECT_TRUE(rule->upsampled) << label;
      std::optional<Image> fast = dc_only(jpeg);
      ASSERT_TRUE(fast) << label << ": the DC decoder declined";
      expect_same_picture(*fast, rule->picture, label);
    }
  }
}

TEST(JpegDcScan, SubsampledColourIsKeptAtTheRequestedSize) {
  // libjpeg reads subsampled chroma through a 2x2 inverse DCT at this scale;
  // DC values alone hold half that resolution. Shrunk to a size the chroma
  // plane still covers, both pictures agree closely; asked for more than
  // that plane holds, the DC decoder declines and libjpeg decodes.
  for (const Sampling& sampling : kSubsampled) {
    JpegWriteOptions options = kFineWithoutSubsampling;
    options.luma_h = sampling.h;
    options.luma_v = sampling.v;
    const Bytes jpeg = testing::libjpeg_encode(
        testing::make_picture(403, 297, PixelLayout::kRgb8, detailed), options);
    const Size eighth{51, 38};
    const Size chroma{sampling.h == 2 ? 26u : 51u, sampling.v == 2 ? 19u : 38u};
    std::optional<Image> fast = dc_only(jpeg, chroma);
    ASSERT_TRUE(fast) << sampling.name;
    std::optional<Image> reference = libjpeg_eighth(jpeg);
    ASSERT_EQ((Size{fast->width, fast->height}), eighth);
    const Size target =
        fit_size(eighth.width, eighth.height, std::max(chroma.width, chroma.height));
    EXPECT_LT(mean_difference(downscale(*fast, target), downscale(*reference, target)), 3.0)
        << sampling.name;

    const Size finer = sampling.h == 2 ? Size{chroma.width + 1, 1} : Size{1, chroma.height + 1};
    EXPECT_FALSE(dc_only(jpeg, finer)) << sampling.name;
    expect_same_picture(*codec_eighth(jpeg, finer), *reference, sampling.name);
  }
}

TEST(JpegDcScan, DeclinesWhatItDoesNotCoverAndLibjpegDecodesIt) {
  JpegWriteOptions progressive = kFineWithoutSubsampling;
  progressive.progressive = true;
  const Image picture = testing::make_picture(90, 70, PixelLayout::kRgb8, detailed);
  struct Case {
    const char* name;
    Bytes jpeg;
  };
  const Case cases[] = {
      {"progressive", testing::libjpeg_encode(picture, progressive)},
      {"cmyk", testing::plain_jpeg_bytes(90, 70, 4, 100)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(dc_only(c.jpeg)) << c.name;
    Result<Image> codec = codec_eighth(c.jpeg);
    ASSERT_TRUE(codec) << c.name << ": " << codec.error();
    EXPECT_EQ(codec->width, 12u) << c.name;
    EXPECT_EQ(codec->height, 9u) << c.name;
  }
  const Bytes& jpeg = cases[0].jpeg;
  expect_same_picture(*codec_eighth(jpeg), *libjpeg_eighth(jpeg), "progressive");
}

TEST(JpegDcScan, DamagedScansGiveLibjpegsPicture) {
  // Whatever the damage, the codec's 1/8 picture is the one libjpeg makes of
  // the same bytes: the DC decoder either reads them alike or declines.
  for (PixelLayout layout : {PixelLayout::kL8, PixelLayout::kRgb8}) {
    for (unsigned restart : {0u, 2u}) {
      JpegWriteOptions options = kFineWithoutSubsampling;
      options.restart_interval = restart;
      const Bytes jpeg = testing::libjpeg_encode(
          testing::make_picture(120, 88, layout, detailed), options);
      const std::size_t start = testing::scan_data_offset(jpeg);
      const std::size_t scan = jpeg.size() - 2 - start;
      std::vector<Bytes> damaged;
      for (std::size_t cut : {std::size_t{0}, scan / 3, scan - 1}) {
        damaged.emplace_back(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(start + cut));
      }
      std::uint32_t seed = 12345;
      for (int n = 0; n < 40; ++n) {
        Bytes flipped = jpeg;
        seed = seed * 1103515245u + 12345u;
        flipped[start + (seed >> 8) % scan] ^= static_cast<std::uint8_t>(1u << (seed % 8));
        damaged.push_back(std::move(flipped));
      }
      damaged.push_back(jpeg);
      damaged.back()[start + scan / 2] = 0xFF;  // a marker-like byte inside the scan
      damaged.back()[start + scan / 2 + 1] = 0xD9;
      for (std::size_t i = 0; i < damaged.size(); ++i) {
        const std::string label = std::string(layout == PixelLayout::kL8 ? "gray" : "rgb") +
                                  " restart " + std::to_string(restart) + " case " +
                                  std::to_string(i);
        std::optional<Image> reference = libjpeg_eighth(damaged[i]);
        Result<Image> codec = codec_eighth(damaged[i]);
        if (!reference) continue;
        ASSERT_TRUE(codec) << label << ": " << codec.error();
        expect_same_picture(*codec, *reference, label);
      }
    }
  }
}

TEST(JpegDcScan, FuzzRegressionsGiveLibjpegsPicture) {
  // The JPEG inputs a fuzzer once stopped on, through the 1/8 path.
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HMR_FUZZ_REGRESSIONS)) {
    if (entry.path().filename().string().rfind("jpeg-", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string label = entry.path().filename().string();
    std::string libjpeg_text;
    std::optional<Image> reference = libjpeg_eighth(jpeg, &libjpeg_text);
    Result<Image> codec = codec_eighth(jpeg);
    // The DC decoder stops after the last block: junk after it that fails
    // libjpeg does not fail the picture.
    if (!reference && codec) reference = libjpeg_eighth(testing::up_to_first_scan_end(jpeg));
    if (reference) {
      ASSERT_TRUE(codec) << label << ": " << codec.error();
      expect_same_picture(*codec, *reference, label);
    } else {
      ASSERT_FALSE(codec) << label;
      EXPECT_EQ(codec.error(), "JPEG image could not be decoded: " + libjpeg_text) << label;
    }
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace hmr::media::image
