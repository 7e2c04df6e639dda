// FileInfo: the facts the page sorts and shows a file by (size, time, pixel
// size as displayed, format, video codec), gathered per path without ever
// failing the whole list. Blocking: runs on the blocking pool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.h"

namespace hmr::files {

struct FileInfo {
  std::string path;                 // as requested
  std::uint64_t size = 0;           // bytes; 0 when the metadata cannot be read
  std::uint64_t modified = 0;       // ms since 1970 UTC; 0 before 1970 or unknown
  std::uint32_t width = 0;          // after EXIF orientation; 0 unless an image header was read
  std::uint32_t height = 0;
  std::string format;               // "PNG", "JPEG", "GIF", "TIFF", "BMP", "MP3", "MP4", "MOV" or ""
  std::optional<std::string> codec; // video codec of MP4/MOV files
  std::optional<std::string> error; // set exactly when format is ""
};

// Milliseconds since 1970 from a file time, truncated; 0 before 1970.
std::uint64_t modified_millis(std::int64_t seconds, std::int64_t nanoseconds);

// One record, read now.
FileInfo collect_file_info(const std::string& path);

// One record per path, same order, duplicates included. The image headers
// are read by a decoding worker, sent many at a time (media/decoding/).
std::vector<FileInfo> collect_file_infos(const std::vector<std::string>& paths);

// The record with its fields in the fixed order path, size, modified, width,
// height, format, codec, error (codec and error null when absent).
ordered_json file_info_json(const FileInfo& info);

// The compact JSON array of records, e.g. for the answer text.
std::string file_infos_text(const std::vector<FileInfo>& infos);

}  // namespace hmr::files
