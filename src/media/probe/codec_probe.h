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

namespace hmr::media::probe {

using FourCC = std::array<std::uint8_t, 4>;

// Positioned exact reads; a short read counts as a failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Reads an open descriptor (not owned) in aligned blocks of kBlockSize, so
// that box headers lying close together cost one pread, not one each; a
// header far from the last one costs one block, the page the kernel reads
// anyway. One thread at a time.
class FdSource final : public ByteSource {
 public:
  static constexpr std::size_t kBlockSize = 4096;
  explicit FdSource(int fd) : fd_(fd) {}
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;
  // The preads issued so far.
  std::uint64_t reads() const { return reads_; }

 private:
  bool load_block(std::uint64_t start);
  int fd_;
  std::array<std::uint8_t, kBlockSize> block_{};
  std::uint64_t block_start_ = 0;
  std::size_t block_fill_ = 0;
  std::uint64_t reads_ = 0;
};

// Reads a byte buffer (not owned); for tests and fuzzing.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

// The most boxes one walk looks at, over all levels. A file's own boxes
// are a handful at the top and a few dozen per track; a long fragmented file
// holds a fragment pair per second or two, but its sample entry comes before
// them. A file of nothing but tiny boxes ends the walk here.
inline constexpr std::uint64_t kMaxBoxesWalked = 10000;

// Walks the boxes of [start, end) at nesting `depth` (0 at the top of the
// file), at most kMaxBoxesWalked of them. `handler` is the walk's current
// track handler, all zero when unset; the walk updates it. Returns the
// display name of the first video sample entry found, or nullopt.
std::optional<std::string> find_video_codec(ByteSource& source, std::uint64_t start,
                                            std::uint64_t end, int depth, FourCC& handler);

// The name the page shows for a sample-entry code: "H.264", "HEVC", ... or the
// code itself as lossy UTF-8 with surrounding Unicode white space trimmed.
std::string codec_display_name(const FourCC& code);

// Opens `path` read-only (a FIFO or device is refused without blocking) and
// walks the whole file. nullopt when it cannot be opened or holds no video.
std::optional<std::string> probe_file_codec(const std::string& path);

}  // namespace hmr::media::probe
