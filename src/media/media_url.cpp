/*
 * Reads the two halves of a media URL as plain text. The path half loses its leading slashes, is
 * percent-decoded and is then made valid UTF-8; the query half is walked component by component
 * until one decides. Query components are compared as they arrive, without percent-decoding.
 * Malformed input raises no error: a bad escape stays literal and a bad number counts as no value.
 */
#include "media/media_url.h"

#include <algorithm>
#include <charconv>

#include "base/paths.h"

namespace hmr::media {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Calls `visit` for each "&"-separated component, stopping when it returns true.
template <class Visit>
void for_each_component(std::string_view query, Visit visit) {
  // Empty components are visited too: "a&&b" gives "a", "" and "b", and an empty query gives one
  // empty component.
  while (true) {
    const std::size_t amp = query.find('&');
    if (visit(query.substr(0, amp))) return;
    if (amp == std::string_view::npos) return;
    query.remove_prefix(amp + 1);
  }
}

std::optional<std::uint32_t> parse_u32_with_plus(std::string_view text) {
  // std::from_chars accepts no plus sign itself, so "+300" gives 300 while "++300" is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "300px" parses but stops before the end, and 4294967296 reaches the end
  // but does not fit.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digits inside the text, so a final "%4" is copied as it stands. "%41"
    // gives 4 * 16 + 1 = 65, the letter A.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skips the digits, so decoded output is not decoded again: "%2541" gives "%41".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string decode_media_path(std::string_view request_path) {
  // Slashes are removed before decoding, so an encoded one survives: "/%2Fhome/a.png" gives
  // "/home/a.png", while "/home/a.png" gives the relative "home/a.png".
  const std::size_t first = request_path.find_first_not_of('/');
  request_path.remove_prefix(first == std::string_view::npos ? request_path.size() : first);
  // Converted piece by piece around NUL bytes, so that a NUL survives the
  // conversion and the open step can refuse the path.
  const std::string bytes = percent_decode(request_path);
  std::string path;
  std::string_view rest = bytes;
  while (true) {
    const std::size_t nul = rest.find('\0');
    path += base::lossy_utf8(rest.substr(0, nul));
    if (nul == std::string_view::npos) return path;
    path += '\0';
    rest.remove_prefix(nul + 1);
  }
}

namespace {

// The first component beginning with `prefix` decides; its value clamped.
std::optional<std::uint32_t> parse_box(std::optional<std::string_view> query,
                                       std::string_view prefix, std::uint32_t least,
                                       std::uint32_t most) {
  if (!query) return std::nullopt;
  std::optional<std::uint32_t> box;
  for_each_component(*query, [&](std::string_view component) {
    if (!component.starts_with(prefix)) return false;
    // A bad value also ends the search: "w=abc&w=200" gives no width.
    box = parse_u32_with_plus(component.substr(prefix.size()));
    return true;
  });
  if (!box) return std::nullopt;
  // Out-of-range numbers are moved to the nearest limit, not refused: with 16 and 1024, 5 becomes
  // 16 and 5000 becomes 1024.
  return std::clamp(*box, least, most);
}

}  // namespace

std::optional<std::uint32_t> parse_thumb_width(std::optional<std::string_view> query) {
  return parse_box(query, "w=", 16, 1024);
}

std::optional<std::uint32_t> parse_screen_box(std::optional<std::string_view> query) {
  return parse_box(query, "s=", kScreenBoxMin, kScreenBoxMax);
}

bool has_query_component(std::optional<std::string_view> query, std::string_view component) {
  if (!query) return false;
  bool found = false;
  for_each_component(*query, [&](std::string_view part) {
    found = part == component;
    return found;
  });
  return found;
}

}  // namespace hmr::media
