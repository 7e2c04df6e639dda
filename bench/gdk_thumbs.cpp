// Anchor for the thumbnail benchmark: gdk_pixbuf_new_from_file_at_scale in a
// pool of threads, same arguments and timing rule as `thumbs`.
// Usage: gdk_thumbs DIR [--size 256] [--threads 8] [--seconds 5]
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench_files.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gdk_thumbs DIR [--size 256] [--threads 8] [--seconds 5]\n");
    return 2;
  }
  const std::vector<std::string> files = hmr::bench::regular_files(argv[1]);
  const int box = static_cast<int>(hmr::bench::option(argc, argv, "--size", 256));
  const int threads = static_cast<int>(hmr::bench::option(argc, argv, "--threads", 8));
  const double seconds = hmr::bench::option(argc, argv, "--seconds", 5);
  if (files.empty() || threads < 1) return 2;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<std::size_t> failed{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      while (true) {
        const std::size_t i = next++;
        if (i >= files.size() && Clock::now() >= deadline) break;
        GError* error = nullptr;
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_file_at_scale(files[i % files.size()].c_str(), box, box, TRUE, &error);
        if (pixbuf) {
          g_object_unref(pixbuf);
          ++done;
        } else {
          g_clear_error(&error);
          ++failed;
        }
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("gdk-pixbuf: files %zu, box %d, threads %d: %zu pictures (%zu failed) in %.2f s\n",
              files.size(), box, threads, done.load(), failed.load(), elapsed);
  std::printf("%.1f images/s\n", static_cast<double>(done.load()) / elapsed);
  return 0;
}
