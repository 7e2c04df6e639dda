// Files per second through the files_info body (collect_file_infos): one
// list of the folder's files, read again and again on one thread, as one
// command call does.
// Usage: infos DIR [--seconds 3]
#include <chrono>
#include <cstdio>

#include "bench_files.h"
#include "files/file_info.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: infos DIR [--seconds 3]\n");
    return 2;
  }
  const std::vector<std::string> files = hmr::bench::regular_files(argv[1]);
  const double seconds = hmr::bench::option(argc, argv, "--seconds", 3);
  if (files.empty()) {
    std::fprintf(stderr, "no files in %s\n", argv[1]);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::size_t done = 0;
  std::size_t failed = 0;
  do {
    for (const hmr::files::FileInfo& info : hmr::files::collect_file_infos(files)) {
      if (info.error) ++failed;
    }
    done += files.size();
  } while (Clock::now() - start < std::chrono::duration<double>(seconds));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("files %zu: %zu records (%zu with an error) in %.2f s\n", files.size(), done, failed,
              elapsed);
  std::printf("%.1f files/s\n", static_cast<double>(done) / elapsed);
  return 0;
}
