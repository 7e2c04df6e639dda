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

// Collects the run of ASCII digits that starts at `pos` in `text` and leaves
// `pos` on the first byte after it (or at the end).
std::string_view take_digit_run(std::string_view text, std::size_t& pos);

// A byte string whose plain byte order is the natural order of `text`
// (UTF-8; invalid bytes count as U+FFFD): two texts get equal keys exactly
// when they compare equal, that is differ only in letter case or in leading
// zeros of numbers. Appended to `key`.
void append_natural_key(std::string_view text, std::string& key);
std::string natural_key(std::string_view text);

// True exactly when `a` sorts strictly before `b`. Strings that differ only in
// letter case or in leading zeros of numbers compare equal (false both ways).
bool natural_less(std::string_view a, std::string_view b);

// Stable sort by natural order; entries that compare equal keep their order.
// The first `shared` bytes of every entry are left out of the comparison:
// the caller vouches that they are the same in all and end in "/" (a folder
// part), which cannot change how the rest lower-cases or compares.
void sort_naturally(std::vector<std::string>& names, std::size_t shared = 0);

}  // namespace hmr::files
