#include "clipboard/text_path.h"

#include <utility>

namespace hmr::clipboard {
namespace {

// Length of the UTF-8 sequence that starts with `lead`, 1 for a stray byte.
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// The code point at the start of `text` and its byte length; a malformed
// sequence reads as U+FFFD of one byte, which is never white space.
std::pair<char32_t, size_t> first_code_point(std::string_view text) {
  auto lead = static_cast<unsigned char>(text[0]);
  size_t length = sequence_length(lead);
  if (length == 1) return {lead < 0x80 ? lead : 0xFFFD, 1};
  if (text.size() < length) return {0xFFFD, 1};
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

// The start of the last code point of `text`.
size_t last_code_point_start(std::string_view text) {
  size_t start = text.size() - 1;
  size_t steps = 0;
  while (start > 0 && steps < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
    ++steps;
  }
  // Accept the step back only when the bytes form one whole sequence.
  if (first_code_point(text.substr(start)).second != text.size() - start) {
    return text.size() - 1;
  }
  return start;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    auto [c, length] = first_code_point(text);
    if (!is_unicode_white_space(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    size_t start = last_code_point_start(text);
    if (!is_unicode_white_space(first_code_point(text.substr(start)).first)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string trim_clipboard_text(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  text = trim_white_space(text);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

std::string path_candidate_from_text(std::string_view text) {
  std::string trimmed = trim_clipboard_text(text);
  if (trimmed.find('\n') != std::string::npos) return {};
  return trimmed;
}

}  // namespace hmr::clipboard
