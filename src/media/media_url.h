// Reading a media URL: the file path encoded in its path, and the query
// components "w=" (thumbnail box), "s=" (screen box) and "cover". Pure text functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hmr::media {

// Every "%" followed by two hexadecimal digits (either case) becomes that
// byte; a "%" without them and "+" stay as they are.
std::string percent_decode(std::string_view text);

// The file path of a request path: every leading "/" removed, percent-decoded,
// read as UTF-8 with U+FFFD for invalid sequences. A decoded NUL byte is kept
// here; opening the file refuses it.
std::string decode_media_path(std::string_view request_path);

// The thumbnail box of a query: the first component that begins with "w="
// decides; its value must be a decimal u32, optionally after one "+". The
// width is clamped to 16..1024. No query, no such component or a bad value:
// no width.
std::optional<std::uint32_t> parse_thumb_width(std::optional<std::string_view> query);

// The box of a reduced whole picture for the viewer: as "w=", read from the
// first component that begins with "s=", clamped to kScreenBoxMin..Max.
inline constexpr std::uint32_t kScreenBoxMin = 16;
inline constexpr std::uint32_t kScreenBoxMax = 8192;
std::optional<std::uint32_t> parse_screen_box(std::optional<std::string_view> query);

// True when one "&"-separated component of `query` is exactly `component`.
bool has_query_component(std::optional<std::string_view> query, std::string_view component);

}  // namespace hmr::media
