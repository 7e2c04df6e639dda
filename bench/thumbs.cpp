// Thumbnails per second through the media server's thumbnail call
// (make_file_thumbnail: JPEG quality 85, or PNG with alpha).
// Usage: thumbs DIR [--size 256] [--threads 8] [--seconds 5]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "bench_files.h"
#include "media/image/image_codec.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: thumbs DIR [--size 256] [--threads 8] [--seconds 5]\n");
    return 2;
  }
  const std::vector<std::string> files = hmr::bench::regular_files(argv[1]);
  const auto box = static_cast<std::uint32_t>(hmr::bench::option(argc, argv, "--size", 256));
  const int threads = static_cast<int>(hmr::bench::option(argc, argv, "--threads", 8));
  const double seconds = hmr::bench::option(argc, argv, "--seconds", 5);
  if (files.empty() || threads < 1) {
    std::fprintf(stderr, "no files in %s\n", argv[1]);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<std::uint64_t> bytes{0};
  std::mutex error_lock;
  std::string first_error;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      while (true) {
        const std::size_t i = next++;
        // Every file at least once, then whole rounds until the time is up.
        if (i >= files.size() && Clock::now() >= deadline) break;
        auto thumb = hmr::image::make_file_thumbnail(files[i % files.size()], box);
        if (!thumb) {
          std::lock_guard lock(error_lock);
          if (first_error.empty()) first_error = files[i % files.size()] + ": " + thumb.error();
          continue;
        }
        bytes += thumb->bytes.size();
        ++done;
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (!first_error.empty()) {
    std::fprintf(stderr, "thumbnail failed: %s\n", first_error.c_str());
    return 1;
  }
  std::printf("files %zu, box %u, threads %d: %zu thumbnails (%.1f KiB average) in %.2f s\n",
              files.size(), box, threads, done.load(),
              done ? static_cast<double>(bytes.load()) / done.load() / 1024 : 0.0, elapsed);
  std::printf("%.1f images/s\n", static_cast<double>(done.load()) / elapsed);
  return 0;
}
