// Small helpers shared by the media benchmarks: the regular files of a
// folder, sorted, and the argument reader.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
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

// The most memory this process has held at once, in MiB.
inline double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The sum of the most memory each living child process has held, in MiB
// (decoding workers, whichever thread started them).
inline double children_peak_mib() {
  double sum = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
      std::string pid;
      while (children >> pid) {
        std::ifstream status("/proc/" + pid + "/status");
        std::string line;
        while (std::getline(status, line)) {
          if (line.rfind("VmHWM:", 0) != 0) continue;
          std::istringstream fields(line.substr(6));
          double kib = 0;
          fields >> kib;
          sum += kib / 1024.0;
        }
      }
    }
    closedir(tasks);
  }
  return sum;
}

}  // namespace hmr::bench
