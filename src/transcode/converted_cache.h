// The converted-video cache: "<local app dir>/converted" holds "<key>.mp4"
// files, each written through a partial file of its own run. The folder
// cleans itself: every use deletes entries last written more than 7 days ago.
// Functions without state; any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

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

// Deletes every entry of `dir` last written more than kSweepAgeLimit before
// `now`; entries with times in the future stay. Every failure is ignored.
void sweep_converted_dir(const std::string& dir, FileTime now);

// "<dir>/<key>.mp4".
std::string final_file_path(const std::string& dir, const std::string& key);

// "<dir>/<key>.<pid>.<n>.part", with n counting the runs of this process, so
// that two runs for one source never write or delete each other's file.
std::string partial_file_path(const std::string& dir, const std::string& key);

// The final file's path as text when it is a regular file (links followed).
std::optional<std::string> find_converted(const std::string& final_file);

// Renames the partial file onto the final name (replacing it); returns the
// final path as text, or the OS text with the partial file left in place.
Result<std::string> commit_converted(const std::string& partial_file,
                                     const std::string& final_file);

// Deletes the partial file; every failure is ignored.
void discard_partial(const std::string& partial_file);

}  // namespace hmr::transcode
