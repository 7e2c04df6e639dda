// The files whose decoding ended a worker (a crash, a limit, the watchdog,
// garbage for an answer), by the version of the file that did it, so that the
// next request for the same file gets the same error at once instead of
// ending another worker. Kept while the program runs; a changed file (another
// size or time) is tried again. Any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <tuple>

namespace hmr::media::decoding {

struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  auto operator<=>(const FileVersion&) const = default;
};

FileVersion version_of(const struct stat& status);

class UnreadableFiles {
 public:
  void add(const FileVersion& version);
  bool contains(const FileVersion& version) const;

 private:
  mutable std::mutex lock_;
  std::set<FileVersion> versions_;
};

}  // namespace hmr::media::decoding
