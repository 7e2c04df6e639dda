/*
 * Decides by scheme whether a URL may go to the system's handler. may_open_url refuses control
 * characters first, then compares the lower-cased result of uri_scheme with a fixed set.
 */
#include "host/url_policy.h"

#include <algorithm>

namespace hmr::host {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_control(char c) {
  // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
  // the cast lets UTF-8 text through.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> uri_scheme(std::string_view url) {
  const size_t colon = url.find(':');
  // Refusing a colon at 0 also ensures that front() below has a character to read.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  if (!is_alpha(scheme.front())) return std::nullopt;
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
  });
  if (!valid) return std::nullopt;
  std::string lowered(scheme);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), to_lower);
  return lowered;
}

bool may_open_url(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), is_control)) return false;
  const std::optional<std::string> scheme = uri_scheme(url);
  if (!scheme) return false;
  if (*scheme == "mailto" || *scheme == "tel") return true;
  if (*scheme == "http" || *scheme == "https") {
    // Web addresses only with an authority ("https://host/..."), as browsers expect them.
    return url.substr(scheme->size() + 1).starts_with("//");
  }
  return false;
}

}  // namespace hmr::host
