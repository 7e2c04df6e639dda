#include "transcode/converted_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>

#include "base/app_dirs.h"
#include "base/atomic_file.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/unique_dir.h"
#include "transcode/ffmpeg_locator.h"
#include "transcode/siphash.h"

namespace hmr::transcode {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;

}  // namespace

FileTime file_time_of(const struct timespec& time) {
  int64_t seconds = time.tv_sec + kSecondsFrom1601To1970;
  if (seconds < 0) return 0;
  return static_cast<FileTime>(seconds) * 10'000'000ULL +
         static_cast<FileTime>(time.tv_nsec) / 100;
}

FileTime file_time_now() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return file_time_of(now);
}

std::string converted_cache_key(const std::string& path, uint64_t size, FileTime modified) {
  SipHash13 hash;
  hash.write(path);
  hash.write(std::string_view("\xff", 1));
  hash.write_u64_le(size);
  hash.write_u64_le(1);
  hash.write_u64_le(modified);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.finish()));
  return text;
}

Result<std::string> open_converted_dir() {
  auto local = local_app_dir();
  if (!local) return Error{kNoLocalDirText};
  std::string dir = join_path(*local, "converted");
  if (Status made = create_directories(dir); !made) return std::move(made).take_error();
  sweep_converted_dir(dir, file_time_now());
  return dir;
}

void sweep_converted_dir(const std::string& dir, FileTime now) {
  UniqueDir listing(opendir(dir.c_str()));
  if (!listing) return;
  int dir_fd = dirfd(listing.get());
  while (dirent* entry = readdir(listing.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FileTime written = file_time_of(st.st_mtim);
    if (written > now) continue;
    // unlinkat without AT_REMOVEDIR refuses folders, which therefore stay.
    if (now - written > kSweepAgeLimit) unlinkat(dir_fd, entry->d_name, 0);
  }
}

std::string final_file_path(const std::string& dir, const std::string& key) {
  return join_path(dir, key + ".mp4");
}

std::string partial_file_path(const std::string& dir, const std::string& key) {
  static std::atomic<uint64_t> run_counter{0};
  uint64_t run = run_counter.fetch_add(1) + 1;
  return join_path(dir, key + "." + std::to_string(getpid()) + "." + std::to_string(run) +
                            ".part");
}

std::optional<std::string> find_converted(const std::string& final_file) {
  struct stat st {};
  if (stat(final_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return lossy_utf8(final_file);
}

Result<std::string> commit_converted(const std::string& partial_file,
                                     const std::string& final_file) {
  if (rename(partial_file.c_str(), final_file.c_str()) != 0) return last_os_error();
  return lossy_utf8(final_file);
}

void discard_partial(const std::string& partial_file) { unlink(partial_file.c_str()); }

}  // namespace hmr::transcode
