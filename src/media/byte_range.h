// Byte-range streaming of audio and video: the Range grammar, the piece that
// is sent, and the 206 / 416 / 500 answers. Any thread; nothing is shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "media/media_response.h"

namespace hmr::media {

// The first and last byte asked for, both inclusive.
struct ByteSpan {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool operator==(const ByteSpan&) const = default;
};
struct Unranged {
  bool operator==(const Unranged&) const = default;
};
struct RangeRefused {
  bool operator==(const RangeRefused&) const = default;
};
using RangeRequest = std::variant<Unranged, ByteSpan, RangeRefused>;

// Reads a "range" header value against a file of `length` bytes. Only a
// value that begins with "bytes=" (after trimming) counts as a range; of a
// list only the first range counts. Unranged means the whole file.
RangeRequest parse_byte_range(std::optional<std::string_view> range, std::uint64_t length);

// The last byte sent for `span` when one piece may hold at most `piece_cap`
// bytes (at least 1); no cap sends the whole span. Never overflows.
std::uint64_t piece_last_byte(ByteSpan span, std::optional<std::uint64_t> piece_cap);

// "audio/mpeg" for mp3, otherwise "video/mp4".
const char* stream_content_type(std::string_view path);

// Answers one stream request for the file at `path` (already decoded): 206
// with the piece, 416 for a range that cannot be served, 500 with the OS text
// when the file cannot be opened or read.
//
// With a `piece_cap` a piece holds at most that many bytes and is read into
// memory. Without one (the media server, whose client breaks on a 206 shorter
// than asked) the whole range is answered as a file region that the
// transport streams with flat memory.
//
// An empty file asked without a usable range gets 200 with an empty body.
MediaResponse serve_byte_range(std::string_view path, std::optional<std::string_view> range,
                               std::optional<std::uint64_t> piece_cap);

}  // namespace hmr::media
