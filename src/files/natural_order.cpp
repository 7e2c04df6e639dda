/*
 * Orders file names the way people read numbers. natural_key turns a name into lower-case code
 * points, and natural_less walks two such keys in step, comparing digit runs as whole numbers and
 * other characters one at a time. sort_naturally builds the keys once up front, because the
 * lower-casing would otherwise be repeated for each comparison.
 */
#include "files/natural_order.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>

namespace hmr::files {
namespace {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// A run of zeros becomes empty, so 0 and 000 are equal and smaller than any other number.
std::u32string_view without_leading_zeros(std::u32string_view run) {
  std::size_t zeros = 0;
  while (zeros < run.size() && run[zeros] == U'0') ++zeros;
  return run.substr(zeros);
}

}  // namespace

NaturalKey natural_key(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale: the language-neutral full mapping (final sigma, one
  // character to several), never Turkish or Lithuanian rules.
  unicode.toLower(icu::Locale::getRoot());
  NaturalKey key;
  key.reserve(static_cast<std::size_t>(unicode.length()));
  for (int32_t i = 0; i < unicode.length();) {
    UChar32 c = unicode.char32At(i);
    key.push_back(static_cast<char32_t>(c));
    // Characters beyond U+FFFF take two UTF-16 units, so the step is 2 for them and 1 otherwise; a
    // fixed step of 1 would read half a pair.
    i += U16_LENGTH(c);
  }
  return key;
}

std::u32string_view take_digit_run(const NaturalKey& text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
  // The view points into `text`, so the key must outlive it and stay unchanged.
  return std::u32string_view(text.data() + start, pos - start);
}

bool natural_less(const NaturalKey& a, const NaturalKey& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (true) {
    // The end of b is tested first, so two keys that end together give false. Sorting relies on
    // this: an element must not be less than itself. If only a has ended, it is a prefix and sorts
    // first.
    if (j == b.size()) return false;
    if (i == a.size()) return true;
    if (is_ascii_digit(a[i]) && is_ascii_digit(b[j])) {
      // Numbers of any length: more significant digits is larger, then the
      // first differing digit decides. Nothing becomes a machine integer.
      std::u32string_view x = without_leading_zeros(take_digit_run(a, i));
      std::u32string_view y = without_leading_zeros(take_digit_run(b, j));
      // For img2 and img10 the letters match, then the runs "2" and "10" have lengths 1 and 2, so
      // img2 is less.
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
}

bool natural_less(std::string_view a, std::string_view b) {
  return natural_less(natural_key(a), natural_key(b));
}

void sort_naturally(std::vector<std::string>& names) {
  std::vector<NaturalKey> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) keys.push_back(natural_key(name));
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indices rather than names, so keys and names stay paired while the order changes.
  std::stable_sort(order.begin(), order.end(), [&keys](std::size_t x, std::size_t y) {
    return natural_less(keys[x], keys[y]);
  });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  // Each index occurs once in `order`, so no name is moved from twice.
  for (std::size_t index : order) sorted.push_back(std::move(names[index]));
  names = std::move(sorted);
}

}  // namespace hmr::files
