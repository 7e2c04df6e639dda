// A ZIP archive reader for the FFmpeg archive: central directory (ZIP64
// included), CP437 or UTF-8 names, stored and deflated entries with their
// CRC-32 checked at the end of the data. Errors carry the display texts the
// installation reports ("invalid Zip archive: ...", "Invalid checksum", ...).
// One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace hmr::transcode {

struct ZipEntryInfo {
  std::string name;  // UTF-8
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t size = 0;
  uint64_t local_header_offset = 0;
  bool has_aes_extra = false;
};

// Sequential reader of one entry's uncompressed bytes.
class ZipEntryReader {
 public:
  virtual ~ZipEntryReader() = default;
  virtual const std::string& name() const = 0;
  // Up to `capacity` bytes; 0 at the end, where the CRC-32 is checked.
  virtual Result<size_t> read(char* buffer, size_t capacity) = 0;
};

class ZipArchive {
 public:
  // The number of central-directory records the end records announce, read
  // from them alone: cheap, so a caller can refuse a huge directory before
  // open() reads it all.
  static Result<uint64_t> announced_entries(int fd);

  // Reads the end records and the central directory; owns `file` from now on.
  static Result<ZipArchive> open(base::UniqueFd file);

  // One entry per distinct name, in central-directory order; a repeated name
  // keeps its first place and takes the later entry's data.
  size_t size() const { return entries_.size(); }
  const ZipEntryInfo& info(size_t index) const { return entries_[index]; }

  // Checks the entry (encryption, local header, method) and opens its data.
  Result<std::unique_ptr<ZipEntryReader>> open_entry(size_t index) const;

 private:
  ZipArchive(std::shared_ptr<base::UniqueFd> file, uint64_t file_size,
             std::vector<ZipEntryInfo> entries)
      : file_(std::move(file)), file_size_(file_size), entries_(std::move(entries)) {}

  std::shared_ptr<base::UniqueFd> file_;
  uint64_t file_size_;
  std::vector<ZipEntryInfo> entries_;
};

}  // namespace hmr::transcode
