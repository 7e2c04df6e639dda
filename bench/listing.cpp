// The folder listing as one `folder_images`/`expand_paths` call does it.
// Usage: list_folder DIR            prints the listed paths, one a line
//        list_folder DIR --times N  lists N times in this process and prints
//                                   the median and the fastest time in ms
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_files.h"
#include "files/folder_listing.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: list_folder DIR [--times N]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int times = static_cast<int>(hmr::bench::option(argc, argv, "--times", 0));
  if (times <= 0) {
    for (const std::string& path : hmr::files::list_media_files(folder)) {
      std::fwrite(path.data(), 1, path.size(), stdout);
      std::fputc('\n', stdout);
    }
    return 0;
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> ms;
  std::size_t count = 0;
  for (int i = 0; i < times; ++i) {
    const Clock::time_point start = Clock::now();
    count = hmr::files::list_media_files(folder).size();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%zu files listed, %d times\n", count, times);
  std::printf("%.1f ms median, %.1f ms fastest\n", ms[ms.size() / 2], ms.front());
  return 0;
}
