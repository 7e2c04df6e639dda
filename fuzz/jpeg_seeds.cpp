// Writes small JPEG files of every layout the JPEG fuzzer should start from,
// as libjpeg writes them: gray, 4:4:4, 4:2:0, 4:2:2, 4:4:0, chroma finer than
// luma, restart markers, optimised tables, progressive, arithmetic, CMYK.
// Usage: jpeg_seeds DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "libjpeg_reference.h"

namespace {

using hmr::media::image::testing::JpegWriteOptions;

// One row of the table in main. It stays an aggregate so that a row can name just the options it
// changes; the others keep the defaults of JpegWriteOptions.
struct Seed {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  int components;
  JpegWriteOptions options;
};

// Detail in every channel, so that blocks carry AC coefficients.
std::vector<std::uint8_t> samples(std::uint32_t width, std::uint32_t height, int components) {
  std::vector<std::uint8_t> out;
  // Widening the first factor makes the whole product std::size_t instead of 32-bit.
  out.reserve(std::size_t{width} * height * components);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        // The sine-cosine product lies in -1..1, so wave lies in 0..1. The channel number shifts
        // both phases, which keeps the channels from being copies of each other.
        const double wave = 0.5 + 0.5 * std::sin(x / 3.0 + c * 2) * std::cos(y / 2.0 - c);
        const std::uint32_t hash = (x * 73856093u) ^ (y * 19349663u) ^ (c * 83492791u);
        // The sum peaks at 200 + 55 = 255, so the cast to a byte never overflows. At x = 0, y = 0,
        // c = 0 the wave is 0.5 and the hash 0, giving 100.
        out.push_back(static_cast<std::uint8_t>(200 * wave + hash % 56));
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: jpeg_seeds DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  // Sizes such as 17 by 9 are one sample past a multiple of 8, so the last blocks of a row or
  // column are only partly covered by the picture.
  const Seed seeds[] = {
      {"gray", 24, 16, 1, {.quality = 80, .luma_h = 1, .luma_v = 1}},
      {"gray-restart", 17, 9, 1, {.luma_h = 1, .luma_v = 1, .restart_interval = 2}},
      {"444", 24, 16, 3, {.quality = 90, .luma_h = 1, .luma_v = 1}},
      {"444-restart", 33, 8, 3, {.luma_h = 1, .luma_v = 1, .restart_interval = 1}},
      {"420", 32, 16, 3, {}},
      {"420-restart-optimised", 35, 19, 3, {.restart_interval = 1, .optimize_coding = true}},
      {"422", 40, 8, 3, {.luma_h = 2, .luma_v = 1, .restart_interval = 3}},
      {"440", 8, 40, 3, {.luma_h = 1, .luma_v = 2}},
      {"chroma-finer", 16, 16, 3, {.luma_h = 1, .luma_v = 1, .chroma_h = 2, .chroma_v = 2}},
      {"411", 32, 8, 3, {.luma_h = 4, .luma_v = 1}},
      {"one-pixel", 1, 1, 3, {}},
      {"progressive", 16, 16, 3, {.progressive = true}},
      {"progressive-gray", 16, 8, 1, {.luma_h = 1, .luma_v = 1, .progressive = true}},
      {"arithmetic", 16, 16, 3, {.arithmetic = true}},
      {"cmyk", 16, 8, 4, {.luma_h = 1, .luma_v = 1}},
  };
  for (const Seed& seed : seeds) {
    const std::vector<std::uint8_t> jpeg = hmr::media::image::testing::libjpeg_encode(
        seed.width, seed.height, seed.components,
        samples(seed.width, seed.height, seed.components), seed.options);
    // The folder must already exist, since fopen creates none; a file of the same name is
    // overwritten.
    const std::string path = folder + "/" + seed.name + ".jpg";
    FILE* out = std::fopen(path.c_str(), "wb");
    // fclose is checked too, because buffered bytes may reach the disk only there and fail.
    if (!out || std::fwrite(jpeg.data(), 1, jpeg.size(), out) != jpeg.size() ||
        std::fclose(out) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
