// Natural order of file names: letter case does not matter (full Unicode
// lower-case mapping) and runs of ASCII digits compare by their value, so
// img2 sorts before img10. Everything else compares by code point; there is
// no locale. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hmr::files {

// A string lower-cased once, as code points, ready for repeated comparison.
using NaturalKey = std::vector<char32_t>;

// The full lower-case mapping of `text` (UTF-8; invalid bytes count as
// U+FFFD) as code points.
NaturalKey natural_key(std::string_view text);

// Collects the run of ASCII digits that starts at `pos` in `text` and leaves
// `pos` on the first code point after it (or at the end).
std::u32string_view take_digit_run(const NaturalKey& text, std::size_t& pos);

// True exactly when `a` sorts strictly before `b`. Strings that differ only in
// letter case or in leading zeros of numbers compare equal (false both ways).
bool natural_less(const NaturalKey& a, const NaturalKey& b);
bool natural_less(std::string_view a, std::string_view b);

// Stable sort by natural order; entries that compare equal keep their order.
void sort_naturally(std::vector<std::string>& names);

}  // namespace hmr::files
