// Thumbnails per second through the media server's thumbnail call
// (make_file_thumbnail: JPEG quality 85, or PNG with alpha).
// Usage: thumbs DIR [--size 256] [--threads 8] [--seconds 5]
#include <cstdio>
#include <mutex>

#include "bench_files.h"
#include "media/image/image_codec.h"

// Makes thumbnails of the folder's files on several threads, which share an atomic byte total and,
// behind a mutex, the text of the first failure. One failed file is enough to end the program with
// status 1 and no rate, but only after the pool has run its full time.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: thumbs DIR [--size 256] [--threads 8] [--seconds 5]\n");
    return 2;
  }
  const std::vector<std::string> files = hmr::bench::regular_files(argv[1]);
  // The option is read as a double and the cast drops the fraction, so 256.9 gives 256.
  const auto box = static_cast<std::uint32_t>(hmr::bench::option(argc, argv, "--size", 256));
  const int threads = static_cast<int>(hmr::bench::option(argc, argv, "--threads", 8));
  const double seconds = hmr::bench::option(argc, argv, "--seconds", 5);
  if (files.empty() || threads < 1) {
    std::fprintf(stderr, "no files in %s\n", argv[1]);
    return 2;
  }
  std::atomic<std::uint64_t> bytes{0};
  std::mutex error_lock;
  std::string first_error;
  const hmr::bench::PoolRun run =
      hmr::bench::run_pool(files, threads, seconds, [&](const std::string& file) {
        auto thumb = hmr::image::make_file_thumbnail(file, box);
        if (!thumb) {
          std::lock_guard lock(error_lock);
          // Later failures keep the first text, which is whichever thread got the lock first.
          if (first_error.empty()) first_error = file + ": " + thumb.error();
          return false;
        }
        bytes += thumb->bytes.size();
        return true;
      });
  // run_pool has joined its threads by now, so the text is read without the lock.
  if (!first_error.empty()) {
    std::fprintf(stderr, "thumbnail failed: %s\n", first_error.c_str());
    return 1;
  }
  // The average is over successes: 3 MiB in 200 thumbnails prints as 15.4 KiB.
  std::printf("files %zu, box %u, threads %d: %zu thumbnails (%.1f KiB average) in %.2f s\n",
              files.size(), box, threads, run.done,
              run.done ? static_cast<double>(bytes.load()) / run.done / 1024 : 0.0, run.seconds);
  std::printf("%.1f images/s\n", static_cast<double>(run.done) / run.seconds);
  return 0;
}
