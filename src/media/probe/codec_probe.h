// The video codec of an MP4 or QuickTime file: a walk over the box structure
// to the first video track's first sample entry, and the display name of its
// four-character code. Reads only box headers and two small payload fields,
// seeking over everything else. Reports no errors: damage yields nullopt.
// No state; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace hmr::probe {

using FourCC = std::array<std::uint8_t, 4>;

// Positioned exact reads; a short read counts as a failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Reads an open descriptor with pread (not owned).
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  int fd_;
};

// Reads a byte buffer (not owned); for tests and fuzzing.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// Walks the boxes of [start, end) at nesting `depth` (0 at the top of the
// file). `handler` is the walk's current track handler, all zero when unset;
// the walk updates it. Returns the display name of the first video sample
// entry found, or nullopt.
std::optional<std::string> find_video_codec(ByteSource& source, std::uint64_t start,
                                            std::uint64_t end, int depth, FourCC& handler);

// The name the page shows for a sample-entry code: "H.264", "HEVC", ... or the
// code itself as lossy UTF-8 with surrounding Unicode white space trimmed.
std::string codec_display_name(const FourCC& code);

// Opens `path` read-only (a FIFO or device is refused without blocking) and
// walks the whole file. nullopt when it cannot be opened or holds no video.
std::optional<std::string> probe_file_codec(const std::string& path);

}  // namespace hmr::probe
