// Thumbnails per second as the media server makes them: in decoding workers
// (a pool of THREADS), each a JPEG of quality 85, or a PNG with alpha. With
// --reduced 1 the viewer's reduced picture ("s=" SIZE) instead, as the server
// asks the worker for it. With --in-process 1 the codec's make_file_thumbnail
// (make_file_reduced) runs in this process instead, with the program's
// allocator settings. Last the peak memory: of this process, and the sum of
// the workers' own peaks.
// Usage: thumbs DIR [--size 256] [--threads 8] [--seconds 5] [--reduced 1] [--in-process 1]
#include <cstdio>
#include <mutex>
#include <variant>

#include "base/allocator.h"
#include "bench_files.h"
#include "media/decoding/decoding_jobs.h"
#include "media/image/image_codec.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: thumbs DIR [--size 256] [--threads 8] [--seconds 5] [--reduced 1] "
                 "[--in-process 1]\n");
    return 2;
  }
  hmr::base::use_one_allocator_arena();
  const std::vector<std::string> files = hmr::bench::regular_files(argv[1]);
  const auto box = static_cast<std::uint32_t>(hmr::bench::option(argc, argv, "--size", 256));
  const int threads = static_cast<int>(hmr::bench::option(argc, argv, "--threads", 8));
  const double seconds = hmr::bench::option(argc, argv, "--seconds", 5);
  const bool reduced = hmr::bench::option(argc, argv, "--reduced", 0) != 0;
  const bool in_process = hmr::bench::option(argc, argv, "--in-process", 0) != 0;
  if (files.empty() || threads < 1) {
    std::fprintf(stderr, "no files in %s\n", argv[1]);
    return 2;
  }
  using namespace hmr::media::decoding;
  DecoderPoolOptions options;
  options.max_workers = static_cast<unsigned>(threads);
  DecoderPool pool(options);
  auto thumbnail = [&](const std::string& file) -> hmr::Result<std::uint64_t> {
    if (in_process) {
      auto thumb = reduced ? hmr::media::image::make_file_reduced(file, box)
                           : hmr::media::image::make_file_thumbnail(file, box);
      if (!thumb) return std::move(thumb).take_error();
      return std::uint64_t{thumb->bytes.size()};
    }
    auto made = run_file_job(pool, reduced ? JobKind::kScreenImage : JobKind::kThumbnail, file, box);
    if (!made) return std::move(made).take_error();
    const MadeBytes* bytes = std::get_if<MadeBytes>(&*made);
    if (bytes == nullptr) return hmr::Error{"sent whole"};
    return bytes->size();
  };
  std::atomic<std::uint64_t> bytes{0};
  std::mutex error_lock;
  std::string first_error;
  const hmr::bench::PoolRun run =
      hmr::bench::run_pool(files, threads, seconds, [&](const std::string& file) {
        auto thumb = thumbnail(file);
        if (!thumb) {
          std::lock_guard lock(error_lock);
          if (first_error.empty()) first_error = file + ": " + thumb.error();
          return false;
        }
        bytes += *thumb;
        return true;
      });
  if (!first_error.empty()) {
    std::fprintf(stderr, "%s failed: %s\n", reduced ? "reduced picture" : "thumbnail",
                 first_error.c_str());
    return 1;
  }
  std::printf("%s, files %zu, box %u, threads %d: %zu %s (%.1f KiB average) in %.2f s\n",
              in_process ? "in process" : "decoding workers", files.size(), box, threads, run.done,
              reduced ? "reduced pictures" : "thumbnails",
              run.done ? static_cast<double>(bytes.load()) / run.done / 1024 : 0.0, run.seconds);
  std::printf("peak memory: this process %.0f MiB, the workers %.0f MiB\n", hmr::bench::peak_mib(),
              hmr::bench::children_peak_mib());
  std::printf("%.1f images/s\n", static_cast<double>(run.done) / run.seconds);
  return 0;
}
