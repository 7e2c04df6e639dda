// The JPEG segment walk: markers (0xFF, any fill bytes 0xFF, a code) with or
// without a 2-byte length, and after each SOS segment the entropy-coded data,
// searched for the next marker without decoding it (0xFF 0x00 is a stuffed
// data byte, RSTn a restart within the scan). Bytes between segments that
// are no marker are passed over, as libjpeg passes over them, and so are the
// reserved codes below 0xC0, which libjpeg's restart resync passes over too:
// no scan hides behind them. The walk ends at EOI, at the end of the data, or
// once the scans pass kMaxJpegScans.
#include <array>

#include "media/image/byte_cursor.h"
#include "media/image/engine_walks.h"

namespace hmr::media::image::detail {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
// Every code below carries no length: the stuffed zero, TEM and the reserved
// codes (libjpeg refuses these between segments and skips them in a scan).
constexpr std::uint8_t kFirstWithLength = 0xC0;
constexpr std::uint8_t kFirstRestart = 0xD0;  // RST0 to RST7
constexpr std::uint8_t kLastRestart = 0xD7;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint64_t kSoiBytes = 2;
constexpr std::uint32_t kLengthBytes = 2;

// The code of the next marker: past any bytes up to a 0xFF and past the fill
// bytes after it; nullopt at the end of the data. Every call consumes at
// least two bytes.
std::optional<std::uint8_t> next_marker(ByteCursor& cursor) {
  if (!cursor.skip_to(kMarkerPrefix)) return std::nullopt;
  cursor.skip(1);
  while (true) {
    const std::optional<std::uint8_t> code = cursor.next();
    if (!code || *code != kMarkerPrefix) return code;
  }
}

bool has_no_length(std::uint8_t code) {
  return code < kFirstWithLength || code == kSoi ||
         (code >= kFirstRestart && code <= kLastRestart);
}

}  // namespace

Result<EngineLoad> walk_jpeg_segments(Input& input, Size picture) {
  EngineLoad load;
  load.canvas = picture;
  ByteCursor cursor(input);
  cursor.skip(kSoiBytes);
  while (true) {
    const std::optional<std::uint8_t> code = next_marker(cursor);
    if (!code || *code == kEoi) break;
    if (has_no_length(*code)) continue;
    std::array<std::uint8_t, kLengthBytes> length_bytes{};
    if (!cursor.read(length_bytes)) break;
    const std::uint32_t length = (std::uint32_t{length_bytes[0]} << 8) | length_bytes[1];
    if (*code == kSos && ++load.scans > kMaxJpegScans) break;
    // The length counts its own two bytes; libjpeg skips nothing for less.
    cursor.skip(length > kLengthBytes ? length - kLengthBytes : 0);
  }
  if (cursor.failure()) return *cursor.failure();
  return load;
}

}  // namespace hmr::media::image::detail
