// The rules for a path that the clipboard holds as text. Pure functions;
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace hmr::clipboard {

// True for the characters of Unicode's White_Space property.
bool is_unicode_white_space(char32_t c);

// The text cut at its first NUL, with white space removed at both ends and
// then every double quote at both ends; white space inside the quotes stays.
// Expects UTF-8.
std::string trim_clipboard_text(std::string_view text);

// The trimmed text when it can name a path: not empty and without a line
// feed (a lone carriage return does not count). Empty otherwise.
std::string path_candidate_from_text(std::string_view text);

}  // namespace hmr::clipboard
