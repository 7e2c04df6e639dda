// The converted-video cache: "<local app dir>/converted" holds "<key>.mp4"
// files, each written through a partial file of its own run. The folder
// cleans itself: every use deletes entries last written more than 7 days ago.
// Functions without state; any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr::transcode {

// 100-nanosecond units since 1601-01-01 UTC: the time unit of cache keys and
// of the sweep's age limit.
using FileTime = uint64_t;
inline constexpr FileTime kSweepAgeLimit = 6'048'000'000'000ULL;  // 7 days

FileTime file_time_of(const struct timespec& time);
FileTime file_time_now();

// 16 lowercase hexadecimal digits of SipHash-1-3 over the exact path bytes,
// 0xFF, size, 1 and the last-write time (each u64 little-endian). The path is
// not case-folded: on a case-sensitive file system two spellings are two files.
std::string converted_cache_key(const std::string& path, uint64_t size, FileTime modified);

// Creates the converted folder (every missing level) and sweeps it. The
// error is the OS text.
Result<std::string> open_converted_dir();

// When the process with id `pid` started; none when no process has that id.
using ProcessStartTime = std::function<std::optional<FileTime>(pid_t pid)>;
std::optional<FileTime> process_start_time(pid_t pid);

// True for a partial file name "<key>.<pid>.<n>.part" whose writer is gone: no
// process has that id, or the one that has it started after the file was last
// written (the id was given out again). Pure but for `started_at`.
bool is_orphaned_partial(std::string_view name, FileTime written,
                         const ProcessStartTime& started_at);

// Deletes every entry of `dir` last written more than kSweepAgeLimit before
// `now` (entries with times in the future stay), and every orphaned partial
// file whatever its age. Every failure is ignored.
void sweep_converted_dir(const std::string& dir, FileTime now,
                         const ProcessStartTime& started_at = process_start_time);

// Sweeps the converted folder if it exists, as the program does at start.
void sweep_converted_cache();

// "<dir>/<key>.mp4".
std::string final_file_path(const std::string& dir, const std::string& key);

// "<dir>/<key>.<pid>.<n>.part", with n counting the runs of this process, so
// that two runs for one source never write or delete each other's file.
std::string partial_file_path(const std::string& dir, const std::string& key);

// The partial file of a run in progress, at `partial_file_path`: listed for
// `discard_running_partials` from construction to destruction. Any thread.
class RunningPartial {
 public:
  RunningPartial(const std::string& dir, const std::string& key);
  ~RunningPartial();
  RunningPartial(const RunningPartial&) = delete;
  RunningPartial& operator=(const RunningPartial&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// For the program's exit, once no FFmpeg runs any more: deletes the partial
// file of every run in progress. Any thread.
void discard_running_partials();

// The final file's path as text when it is a regular file (links followed).
std::optional<std::string> find_converted(const std::string& final_file);

// Renames the partial file onto the final name (replacing it); returns the
// final path as text, or the OS text with the partial file left in place.
Result<std::string> commit_converted(const std::string& partial_file,
                                     const std::string& final_file);

// Deletes the partial file; every failure is ignored.
void discard_partial(const std::string& partial_file);

}  // namespace hmr::transcode
