// The natural order as it was first written: the whole string lower-cased by
// ICU into code points, compared one code point (or one digit run) at a time,
// and a stable sort on that. Slow and plain; the sort keys of
// files/natural_order.h are held to it by the tests and the fuzzer.
#pragma once

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace hmr::files::reference {

using CodePoints = std::vector<char32_t>;

inline CodePoints lowered_code_points(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  CodePoints points;
  for (int32_t i = 0; i < unicode.length();) {
    const UChar32 c = unicode.char32At(i);
    points.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
  return points;
}

inline bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

inline std::u32string_view digit_run_without_zeros(const CodePoints& text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  std::u32string_view run(text.data() + start, pos - start);
  while (!run.empty() && run.front() == U'0') run.remove_prefix(1);
  return run;
}

inline bool natural_less(const CodePoints& a, const CodePoints& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    if (j == b.size()) return false;
    if (i == a.size()) return true;
    if (is_digit(a[i]) && is_digit(b[j])) {
      const std::u32string_view x = digit_run_without_zeros(a, i);
      const std::u32string_view y = digit_run_without_zeros(b, j);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
}

inline bool natural_less(std::string_view a, std::string_view b) {
  return natural_less(lowered_code_points(a), lowered_code_points(b));
}

inline std::vector<std::string> sorted_naturally(std::vector<std::string> names) {
  std::vector<CodePoints> keys;
  for (const std::string& name : names) keys.push_back(lowered_code_points(name));
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&keys](std::size_t x, std::size_t y) {
    return natural_less(keys[x], keys[y]);
  });
  std::vector<std::string> sorted;
  for (std::size_t index : order) sorted.push_back(names[index]);
  return sorted;
}

}  // namespace hmr::files::reference
