// The GIF block walk: header, logical screen, the global colour table, then
// extension blocks (0x21), image descriptors (0x2C) and the trailer (0x3B).
// Sub-blocks (a length byte, then that many bytes, up to a zero length) are
// skipped unread, so image data is never decoded. Like browsers, the walk
// takes any other block byte for the end of the file.
#include <algorithm>
#include <array>

#include "media/image/byte_cursor.h"
#include "media/image/engine_walks.h"

namespace hmr::media::image::detail {
namespace {

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImageDescriptor = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kColourTableFlag = 0x80;

std::uint32_t le16(const std::uint8_t* at) { return at[0] | (std::uint32_t{at[1]} << 8); }

// The bytes of a colour table whose flag and size field are in `packed`.
std::uint64_t colour_table_bytes(std::uint8_t packed) {
  if ((packed & kColourTableFlag) == 0) return 0;
  return 3u << ((packed & 0x07) + 1);
}

// Skips sub-blocks up to and including the zero-length one; false when the
// data ends first. Every turn consumes at least the length byte.
bool skip_sub_blocks(ByteCursor& cursor) {
  while (true) {
    const std::optional<std::uint8_t> length = cursor.next();
    if (!length) return false;
    if (*length == 0) return true;
    cursor.skip(*length);
  }
}

}  // namespace

Result<EngineLoad> walk_gif_blocks(Input& input, Size screen) {
  EngineLoad load;
  load.canvas = screen;
  ByteCursor cursor(input);
  // "GIF87a" or "GIF89a", width, height, flags, background, aspect ratio.
  std::array<std::uint8_t, 13> head{};
  if (cursor.read(head)) {
    cursor.skip(colour_table_bytes(head[10]));
    bool going = true;
    while (going) {
      const std::optional<std::uint8_t> block = cursor.next();
      if (!block || *block == kTrailer) break;
      if (*block == kExtension) {
        going = cursor.next().has_value() && skip_sub_blocks(cursor);  // label, then data
      } else if (*block == kImageDescriptor) {
        // Left, top, width, height, flags.
        std::array<std::uint8_t, 9> frame{};
        if (!cursor.read(frame)) break;
        load.canvas.width = std::max(load.canvas.width, le16(&frame[0]) + le16(&frame[4]));
        load.canvas.height = std::max(load.canvas.height, le16(&frame[2]) + le16(&frame[6]));
        cursor.skip(colour_table_bytes(frame[8]));
        going = cursor.next().has_value() && skip_sub_blocks(cursor);  // LZW code size, data
      } else {
        break;
      }
    }
  }
  if (cursor.failure()) return *cursor.failure();
  return load;
}

}  // namespace hmr::media::image::detail
