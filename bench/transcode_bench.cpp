// How fast the conversion handles what FFmpeg prints, names cache files and
// unpacks a release archive.
#include <benchmark/benchmark.h>

#include "archive_fixtures.h"
#include "transcode/archive_extraction.h"
#include "transcode/converted_cache.h"
#include "transcode/diagnostics_reader.h"
#include "transcode/transcode_run.h"
#include "transcode_test_support.h"

namespace hmr::transcode {
namespace {

// Times four separate steps of a conversion: reading a stderr line, turning a progress line into a
// ratio, naming a cache file and unpacking an archive. Each benchmark prepares its fixed input
// before the timed loop, and the cheap ones vary a line, position or size from one iteration to
// the next.
void BM_StderrLines(benchmark::State& state) {
  const std::vector<std::string> lines = {
      "  Duration: 00:01:02.50, start: 0.000000, bitrate: 1411 kb/s",
      "  Stream #0:0[0x1](und): Video: hevc (Main) (hvc1 / 0x31637668), yuv420p(tv), 1920x1080",
      "frame=  240 fps=120 q=28.0 size=    1024kB time=00:00:10.00 bitrate= 838.9kbits/s",
      "[libx264 @ 0x55d5c] using cpu capabilities: MMX2 SSE2Fast SSSE3 SSE4.2 AVX FMA3 BMI2 AVX2"};
  SharedDuration duration;
  StderrTail tail;
  size_t i = 0;
  // The index wraps after four lines, so iteration 4 reads the Duration line again. The duration
  // and tail live across iterations, so the loop mostly measures a tail that already holds lines.
  for (auto _ : state) handle_stderr_line(lines[i++ % lines.size()], duration, tail);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StderrLines);

void BM_ProgressLines(benchmark::State& state) {
  std::optional<double> duration = 62.5;
  int64_t position = 0;
  for (auto _ : state) {
    // Building the string is part of the measured time. Each step is 0.04 s, so from iteration
    // 1563 on the position lies past the 62.5 s duration.
    std::string line = "out_time_us=" + std::to_string(position += 40000);
    benchmark::DoNotOptimize(progress_ratio(line, duration));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProgressLines);

void BM_CacheKey(benchmark::State& state) {
  const std::string path = "/home/user/Videos/Holiday 2026/clip-0042.mov";
  uint64_t size = 123456789;
  for (auto _ : state)
    benchmark::DoNotOptimize(converted_cache_key(path, size++, 134000000000000000ULL));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheKey);

// A release-sized program (32 MiB, deflated) among a few other entries.
void BM_ExtractZip(benchmark::State& state) {
  testing::TempDir dir;
  std::string program(32 << 20, '\0');
  uint32_t seed = 7;
  // Blocks of 4096 bytes alternate: 0 to 4095 are 'x', 4096 to 8191 noise. The fixed seed gives
  // the same program in every run.
  for (size_t i = 0; i < program.size(); ++i) {
    // Half noise, half runs: compresses about as well as a real binary.
    program[i] = (i / 4096) % 2 ? static_cast<char>((seed = seed * 1103515245 + 12345) >> 24) : 'x';
  }
  testing::write_file(dir.file("download.zip"),
                      testing::make_zip({{"top/doc/readme.txt", "text", 8},
                                         {"top/bin/ffmpeg", program, 8},
                                         {"top/bin/x.dll", "dll", 8}}));
  // Every iteration unpacks into the same folder, over what the one before left there.
  for (auto _ : state) {
    Status done = extract_ffmpeg(dir.file("download.zip"), dir.path());
    if (!done) state.SkipWithError(done.error().c_str());
  }
  // Counts the unpacked 32 MiB program, not the smaller archive or the two tiny entries.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_ExtractZip)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hmr::transcode
