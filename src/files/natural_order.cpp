#include "files/natural_order.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace hmr::files {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The full lower-case mapping of `text` as UTF-8.
std::string lower_case(std::string_view text) {
  std::string lowered(text);
  if (is_ascii(lowered)) {
    // ASCII has no context-dependent or growing mappings: A-Z is all there is.
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale: the language-neutral full mapping (final sigma, one
  // character to several), never Turkish or Lithuanian rules.
  unicode.toLower(icu::Locale::getRoot());
  lowered.clear();
  unicode.toUTF8String(lowered);
  return lowered;
}

// A digit run becomes '0' (so that against any other character it sorts where
// every digit sorts), the count of its digits without leading zeros as bytes
// that sort like the count, and those digits: the longer number is larger,
// then the first differing digit decides, and 007 equals 7. The count is a
// run of 0xFF bytes, each worth 255, and one byte below 0xFF for the rest.
void append_number(std::string_view run, std::string& key) {
  const std::size_t zeros = std::min(run.find_first_not_of('0'), run.size());
  run.remove_prefix(zeros);
  key += '0';
  std::size_t count = run.size();
  for (; count >= 0xFF; count -= 0xFF) key += '\xFF';
  key += static_cast<char>(count);
  key += run;
}

// A name's key, as a slice of one buffer for all keys, and its position.
struct SortEntry {
  std::size_t key_begin;
  std::size_t key_size;
  std::size_t index;
};

}  // namespace

std::string_view take_digit_run(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// Lower-cased UTF-8 compares byte by byte as its code points do, and an
// ASCII digit is never part of a longer sequence, so only digit runs need
// rewriting.
void append_natural_key(std::string_view text, std::string& key) {
  const std::string lowered = lower_case(text);
  const std::string_view rest = lowered;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    if (is_ascii_digit(rest[pos])) {
      append_number(take_digit_run(rest, pos), key);
    } else {
      key += rest[pos++];
    }
  }
}

std::string natural_key(std::string_view text) {
  std::string key;
  append_natural_key(text, key);
  return key;
}

bool natural_less(std::string_view a, std::string_view b) {
  return natural_key(a) < natural_key(b);
}

void sort_naturally(std::vector<std::string>& names, std::size_t shared) {
  std::string keys;
  keys.reserve(names.size() * 24);
  std::vector<SortEntry> entries;
  entries.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    const std::size_t begin = keys.size();
    append_natural_key(name.substr(std::min(shared, name.size())), keys);
    entries.push_back({begin, keys.size() - begin, i});
  }
  // By key, then by position: stable without a stable sort's extra passes.
  const char* base = keys.data();
  std::sort(entries.begin(), entries.end(), [base](const SortEntry& x, const SortEntry& y) {
    const int order = std::string_view(base + x.key_begin, x.key_size)
                          .compare(std::string_view(base + y.key_begin, y.key_size));
    if (order != 0) return order < 0;
    return x.index < y.index;
  });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (const SortEntry& entry : entries) sorted.push_back(std::move(names[entry.index]));
  names = std::move(sorted);
}

}  // namespace hmr::files
