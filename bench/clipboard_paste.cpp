// What a paste costs once the clipboard has been read: saving the picture
// into the pasted-image store (with the clean-up scan of its folder), turning
// a screenshot-sized bitmap into PNG, and parsing a large file list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "clipboard/file_list.h"
#include "clipboard/pasted_image_store.h"
#include "clipboard/picture_to_png.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace hmr::clipboard;

PastedImageStoreSetup setup_in(const std::string& dir) {
  PastedImageStoreSetup setup = default_store_setup();
  setup.temp_dir = dir;
  return setup;
}

// One save of range(0) bytes into a folder that already holds range(1)
// recent pictures, all of which the clean-up looks at and keeps.
void BM_SavePastedImage(benchmark::State& state) {
  hmr::testing::TempDir scratch;
  const PastedImageStoreSetup setup = setup_in(scratch.path());
  const std::string bytes(static_cast<size_t>(state.range(0)), 'p');
  for (std::int64_t i = 0; i < state.range(1); ++i) {
    if (!save_pasted_image(setup, "kept " + std::to_string(i), "x")) state.SkipWithError("seed");
  }
  std::int64_t n = 0;
  for (auto _ : state) {
    auto path = save_pasted_image(setup, "paste " + std::to_string(n++), bytes);
    if (!path) {
      state.SkipWithError(path.error().c_str());
      break;
    }
    state.PauseTiming();
    fs::remove(*path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SavePastedImage)
    ->Args({64 << 10, 0})
    ->Args({8 << 20, 0})
    ->Args({64 << 10, 1000})
    ->Unit(benchmark::kMillisecond);

std::string screenshot_bmp(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t stride = (width * 3 + 3) & ~3u;
  const std::uint32_t image_size = stride * height;
  std::string file = "BM";
  auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      file += static_cast<char>(i < 4 ? (value >> (8 * i)) & 0xFF : 0);
    }
  };
  put(54 + image_size, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(image_size, 4);
  put(0, 16);
  // A desktop-like picture: flat areas with some gradient, which is what
  // screenshots mostly are.
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < stride; ++x) {
      file += static_cast<char>(x < width * 3 ? ((x / 97 + y / 61) % 7) * 30 + (y & 3) : 0);
    }
  }
  return file;
}

void BM_BitmapToPng(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const std::string bmp = screenshot_bmp(width, height);
  for (auto _ : state) {
    auto png = picture_to_png(bmp, "image/bmp");
    if (!png) {
      state.SkipWithError(png.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(png->data());
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_BitmapToPng)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_ParseUriList(benchmark::State& state) {
  std::string body = "# copied\r\n";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    body += "file:///home/user/Pictures/Holiday%202026/IMG_" + std::to_string(i) + ".JPG\r\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(parse_uri_list(body));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseUriList)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
