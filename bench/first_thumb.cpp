// The time to a folder's first thumbnail as the page gets it: the file
// information of its first 64 files (files_info), then the thumbnail of the
// first, in a process that has decoded nothing yet (each run is a child of
// its own): through a fresh pool of decoding workers, whose first worker the
// run starts, or with --in-process 1 by the codec in that process, as before
// the workers. The median of RUNS.
// Usage: first_thumb DIR [--size 256] [--runs 21] [--in-process 1]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_files.h"
#include "media/decoding/decoding_jobs.h"
#include "media/image/image_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

bool in_process_first(const std::vector<std::string>& files, std::uint32_t box) {
  for (const std::string& file : files) {
    hmr::Result<hmr::media::image::ImageReader> reader = hmr::media::image::open_image_reader(file);
    if (reader) (void)reader->read_header();
  }
  return static_cast<bool>(hmr::media::image::make_file_thumbnail(files.front(), box));
}

bool through_workers(const std::vector<std::string>& files, std::uint32_t box) {
  using namespace hmr::media::decoding;
  DecoderPoolOptions options;
  options.max_workers = 4;
  DecoderPool pool(options);
  (void)read_headers(pool, files);
  return static_cast<bool>(run_file_job(pool, JobKind::kThumbnail, files.front(), box));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_thumb DIR [--size 256] [--runs 21] [--in-process 1]\n");
    return 2;
  }
  std::vector<std::string> files = hmr::bench::regular_files(argv[1]);
  if (files.size() > 64) files.resize(64);
  const auto box = static_cast<std::uint32_t>(hmr::bench::option(argc, argv, "--size", 256));
  const int runs = std::max(1, static_cast<int>(hmr::bench::option(argc, argv, "--runs", 21)));
  const bool in_process = hmr::bench::option(argc, argv, "--in-process", 0) != 0;
  if (files.empty()) {
    std::fprintf(stderr, "no files in %s\n", argv[1]);
    return 2;
  }
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    int result[2];
    if (::pipe(result) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
      const Clock::time_point start = Clock::now();
      const bool made = in_process ? in_process_first(files, box) : through_workers(files, box);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      const double report = made ? ms : -1;
      (void)!::write(result[1], &report, sizeof report);
      _exit(0);
    }
    ::close(result[1]);
    double ms = -1;
    const bool read = ::read(result[0], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    if (!read || ms < 0) {
      std::fprintf(stderr, "thumbnail of %s failed\n", files.front().c_str());
      return 1;
    }
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  std::printf("%s, %zu files, box %u, %d runs: fastest %.2f ms, slowest %.2f ms\n",
              in_process ? "in process" : "decoding workers", files.size(), box, runs, times.front(),
              times.back());
  std::printf("%.2f ms median\n", times[times.size() / 2]);
  return 0;
}
