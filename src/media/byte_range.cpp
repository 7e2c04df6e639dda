/*
 * Turns a Range header into an inclusive span of bytes and answers with the region of the opened
 * file it names. serve_byte_range opens the file first, since the length it finds decides how
 * parse_byte_range resolves open ends, suffixes and overlong ranges. The parsed variant then picks
 * the answer: a refusal gives 416, a span or no range gives 206, and an empty file without a range
 * gives 200. No bytes are read here; the open descriptor travels in the response.
 */
#include "media/byte_range.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "media/media_file.h"

namespace hmr::media {

namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Decimal digits, optionally after one "+", fitting 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Checked by hand so that "++5" and "+-5" are refused after the one "+" is gone.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Either one refuses: a value past 64 bits sets the error, and "12x" stops before the end.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeRequest parse_byte_range(std::optional<std::string_view> range, std::uint64_t length) {
  if (!range) return Unranged{};
  std::string_view first_range = trim(*range);
  if (!first_range.starts_with("bytes=")) return Unranged{};
  first_range.remove_prefix(6);
  // Without a comma find gives npos and substr keeps the whole text; "0-99,200-299" becomes
  // "0-99".
  first_range = first_range.substr(0, first_range.find(','));
  const std::size_t dash = first_range.find('-');
  if (dash == std::string_view::npos) return RangeRefused{};
  const std::string_view first_half = trim(first_range.substr(0, dash));
  const std::string_view second_half = trim(first_range.substr(dash + 1));

  // The last byte of the file; 0 for an empty file, which every check below
  // then refuses because no first byte lies below the length.
  const std::uint64_t end_of_file = length == 0 ? 0 : length - 1;
  ByteSpan span;
  if (first_half.empty()) {
    const auto suffix = parse_number(second_half);
    if (!suffix) return RangeRefused{};
    // A suffix counts back from the end: "-500" of 2000 bytes starts at 1500. One longer than the
    // file starts at 0, as the subtraction would wrap; "-0" starts at the length and is refused
    // below.
    span.first = *suffix >= length ? 0 : length - *suffix;
    span.last = end_of_file;
  } else {
    const auto first = parse_number(first_half);
    if (!first) return RangeRefused{};
    span.first = *first;
    if (second_half.empty()) {
      span.last = end_of_file;
    } else {
      const auto last = parse_number(second_half);
      if (!last) return RangeRefused{};
      // An end past the file is cut back: "0-9999" of 1000 bytes ends at 999.
      span.last = std::min(*last, end_of_file);
    }
  }
  if (span.first >= length || span.first > span.last) return RangeRefused{};
  return span;
}

MediaResponse serve_byte_range(std::string_view path, std::optional<std::string_view> range,
                               std::string_view content_type) {
  Result<OpenFile> opened = open_regular_file(path);
  if (!opened) return error_response(500, opened.error());
  OpenFile file = std::move(opened).value();
  const std::uint64_t length = file.length;

  const RangeRequest request = parse_byte_range(range, length);
  if (std::holds_alternative<RangeRefused>(request)) {
    return MediaResponse{416, {{"Content-Range", "bytes */" + std::to_string(length)}}, {}, {}};
  }
  if (length == 0) {
    // Nothing to send and no valid Content-Range for an empty file: a plain
    // empty answer instead of a failed one-byte read.
    return MediaResponse{200,
                         {{"Content-Type", std::string(content_type)},
                          {"Content-Length", "0"},
                          {"Accept-Ranges", "bytes"},
                          {"Cache-Control", "no-cache"}},
                         {},
                         {}};
  }
  // The length is at least 1 here, so the subtraction cannot wrap; no range means the whole file,
  // still as a 206.
  const ByteSpan span = std::holds_alternative<ByteSpan>(request) ? std::get<ByteSpan>(request)
                                                                  : ByteSpan{0, length - 1};
  // Both ends are inclusive: 0 to 99 is 100 bytes.
  const std::uint64_t count = span.last - span.first + 1;

  return MediaResponse{
      206,
      {{"Content-Type", std::string(content_type)},
       {"Content-Length", std::to_string(count)},
       {"Content-Range", "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) +
                             "/" + std::to_string(length)},
       {"Accept-Ranges", "bytes"},
       {"Cache-Control", "no-cache"}},
      {},
      FileRegion{std::move(file.fd), span.first, count}};
}

}  // namespace hmr::media
