// The PNG chunk walk: after the signature, chunks of a 4-byte length, a
// 4-byte type, the data and a CRC, up to IEND. Only acTL (the frame count)
// and fcTL (one frame's size and offset) are read; every other chunk is
// skipped unread, so nothing is inflated. CRCs are not checked: a browser
// drops a damaged chunk, which can only make its load smaller.
#include <algorithm>
#include <array>
#include <cstring>

#include "media/image/byte_cursor.h"
#include "media/image/engine_walks.h"

namespace hmr::media::image::detail {
namespace {

constexpr std::uint64_t kSignatureBytes = 8;
constexpr std::uint64_t kCrcBytes = 4;
// Longer chunks are an error to every PNG reader.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr std::uint32_t kAnimationControlBytes = 8;  // frame count, play count
constexpr std::uint32_t kFrameControlBytes = 26;     // sequence, size, offset, delay, ops

std::uint32_t be32(const std::uint8_t* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
         (std::uint32_t{at[2]} << 8) | at[3];
}

// A frame's right or bottom edge, kept within 32 bits.
std::uint32_t edge(std::uint32_t offset, std::uint32_t size) {
  const std::uint64_t sum = std::uint64_t{offset} + size;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
}

}  // namespace

Result<EngineLoad> walk_png_chunks(Input& input, Size canvas) {
  ByteCursor cursor(input);
  cursor.skip(kSignatureBytes);
  bool animated = false;
  std::uint64_t declared_frames = 0;
  std::uint64_t frame_chunks = 0;
  Size extent = canvas;
  // Every turn consumes at least a chunk's 12 bytes of framing.
  while (true) {
    std::array<std::uint8_t, 8> framing{};
    if (!cursor.read(framing)) break;
    const std::uint32_t length = be32(&framing[0]);
    const std::uint8_t* type = &framing[4];
    if (length > kMaxChunkLength || std::memcmp(type, "IEND", 4) == 0) break;
    std::uint32_t read = 0;
    if (std::memcmp(type, "acTL", 4) == 0 && length >= kAnimationControlBytes && !animated) {
      std::array<std::uint8_t, kAnimationControlBytes> control{};
      if (!cursor.read(control)) break;
      read = kAnimationControlBytes;
      animated = true;
      declared_frames = be32(&control[0]);
    } else if (std::memcmp(type, "fcTL", 4) == 0 && length >= kFrameControlBytes) {
      std::array<std::uint8_t, kFrameControlBytes> frame{};
      if (!cursor.read(frame)) break;
      read = kFrameControlBytes;
      ++frame_chunks;
      // Sequence number, width, height, x offset, y offset.
      extent.width = std::max(extent.width, edge(be32(&frame[12]), be32(&frame[4])));
      extent.height = std::max(extent.height, edge(be32(&frame[16]), be32(&frame[8])));
    }
    cursor.skip(std::uint64_t{length} - read + kCrcBytes);
  }
  if (cursor.failure()) return *cursor.failure();
  EngineLoad load;
  load.canvas = canvas;
  // Without acTL a browser shows the still picture and reads no fcTL.
  if (animated) {
    load.canvas = extent;
    load.frames = std::max<std::uint64_t>({declared_frames, frame_chunks, 1});
  }
  return load;
}

}  // namespace hmr::media::image::detail
