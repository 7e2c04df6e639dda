// Byte-range streaming of audio and video: the Range grammar, the span that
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

// Answers one stream request for the file at `path` (already decoded),
// whose bytes go as `content_type`: 206 with the range asked for, 416 for a
// range that cannot be served, 500 with the OS text when the file cannot be
// opened. The range is answered whole, as a file region that the transport
// streams with flat memory: the engine's media loader takes a 206 that is
// shorter than asked for the end of the file.
//
// An empty file asked without a usable range gets 200 with an empty body.
MediaResponse serve_byte_range(std::string_view path, std::optional<std::string_view> range,
                               std::string_view content_type);

}  // namespace hmr::media
