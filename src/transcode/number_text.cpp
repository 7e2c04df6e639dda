/*
 * Turns a whole text into a double in fixed steps: the sign is taken off, the words for infinity
 * and NaN are tried, the grammar is checked, and std::from_chars converts. The grammar check comes
 * first so that only plain decimal notation reaches the conversion. decimal_magnitude is consulted
 * only when from_chars reports a value out of range, since that error does not tell too large from
 * too small.
 */
#include "transcode/number_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string>

namespace hmr::transcode {
namespace {

// Only `text` is lowered, so `word` must be given in lower case.
bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when `text` (without sign) follows the decimal grammar.
bool is_decimal_body(std::string_view text) {
  size_t i = 0;
  // Counts digits on both sides of the point, so "5." and ".5" pass while "." fails.
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    // An exponent mark needs digits: "1e" and "1e+" are refused.
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

// Roughly log10 of a decimal body, enough to tell overflow from underflow.
// The exponent saturates far above any text's length, so that the digits
// before and after the point can never outweigh a saturated exponent.
long decimal_magnitude(std::string_view text) {
  constexpr long kExponentCap = 1'000'000'000'000'000;
  size_t e = text.find_first_of("eE");
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    // Capping at every step also prevents overflow: with a 64-bit long, ten times the cap plus 9
    // still fits.
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
    if (negative) exponent = -exponent;
    text = text.substr(0, e);
  }
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  size_t first = whole.find_first_not_of('0');
  // Leading zeros do not count: "0123e400" gives 400 + 3 = 403, an overflow.
  if (first != std::string_view::npos) return exponent + static_cast<long>(whole.size() - first);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  size_t nonzero = fraction.find_first_not_of('0');
  if (nonzero == std::string_view::npos) return -kExponentCap;  // zero
  // Zeros after the point lower the result: "0.001e-400" gives -400 - 2 = -402, an underflow.
  return exponent - static_cast<long>(nonzero);
}

}  // namespace

std::optional<double> parse_decimal_double(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    // from_chars does not accept a leading "+", so the sign is handled here. A second sign, as in
    // "+-1", then fails the grammar.
    text.remove_prefix(1);
  }
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
    double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (equals_ignoring_case(text, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (!is_decimal_body(text)) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::general);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Overflow or underflow: the nearest value is infinity or zero.
    value = decimal_magnitude(text) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  // Applied last, so the sign also reaches results set by hand: "-1e999" gives minus infinity and
  // "-1e-999" negative zero.
  return negative ? -value : value;
}

}  // namespace hmr::transcode
