// Anchor for the thumbnail benchmark: gdk_pixbuf_new_from_file_at_scale in a
// pool of threads, same arguments and timing rule as `thumbs`.
// Usage: gdk_thumbs DIR [--size 256] [--threads 8] [--seconds 5]
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>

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
  const hmr::bench::PoolRun run =
      hmr::bench::run_pool(files, threads, seconds, [box](const std::string& file) {
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(file.c_str(), box, box, TRUE, &error);
        if (!pixbuf) {
          g_clear_error(&error);
          return false;
        }
        g_object_unref(pixbuf);
        return true;
      });
  std::printf("gdk-pixbuf: files %zu, box %d, threads %d: %zu pictures (%zu failed) in %.2f s\n",
              files.size(), box, threads, run.done, run.failed, run.seconds);
  std::printf("peak memory: this process %.0f MiB\n", hmr::bench::peak_mib());
  std::printf("%.1f images/s\n", static_cast<double>(run.done) / run.seconds);
  return 0;
}
