// Small helpers shared by the media benchmarks: the regular files of a
// folder, sorted, and the argument reader.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

namespace hmr::bench {

inline std::vector<std::string> regular_files(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      std::string path = folder + "/" + entry->d_name;
      struct stat st {};
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The number after `--name`, or `fallback`.
inline double option(int argc, char** argv, std::string_view name, double fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == name) return std::atof(argv[i + 1]);
  }
  return fallback;
}

struct PoolRun {
  std::size_t done = 0;    // calls that returned true
  std::size_t failed = 0;  // calls that returned false
  double seconds = 0;
};

// Calls `work` on `threads` threads for the files in turn: every file at
// least once, then on until `seconds` have passed.
inline PoolRun run_pool(const std::vector<std::string>& files, int threads, double seconds,
                        const std::function<bool(const std::string&)>& work) {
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
        if (work(files[i % files.size()])) {
          ++done;
        } else {
          ++failed;
        }
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  return {done.load(), failed.load(), std::chrono::duration<double>(Clock::now() - start).count()};
}

}  // namespace hmr::bench
