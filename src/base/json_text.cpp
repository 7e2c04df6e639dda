/*
 * Checks and parses JSON text and writes values back out. The raw bytes are scanned first, so a
 * byte-order mark, bad UTF-8 or deep nesting ends in an Error before the library's parser runs.
 * The parser's exceptions become Errors too.
 */
#include "base/json_text.h"

#include <glib.h>

namespace hmr::base {

Result<json> parse_json_strict(std::string_view text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    return Error{"expected value at line 1 column 1"};
  }
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return Error{"stream did not contain valid UTF-8"};
  }
  // Refuse deep nesting before the recursive parser sees it.
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skips the escaped character, so the quote in \" does not end the string and brackets after
      // it stay uncounted.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return Error{"recursion limit exceeded"};
    } else if (c == ']' || c == '}') {
      // A stray closer can take this below zero; the parser then rejects the text at that bracket.
      --depth;
    }
  }
  try {
    return json::parse(text.begin(), text.end(), nullptr, true, false);
  } catch (const json::exception& e) {
    return Error{e.what()};
  }
}

std::string dump_pretty(const json& value) {
  // Strict handling throws on a string that is not valid UTF-8, where dump_compact puts U+FFFD
  // instead.
  return value.dump(2, ' ', false, json::error_handler_t::strict);
}

namespace {

// Works on serialized text, where these characters occur only inside strings, so the escape keeps
// the value.
std::string escape_line_separators(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // U+2028 and U+2029 are E2 80 A8 / E2 80 A9 in UTF-8.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += text[i + 2] == static_cast<char>(0xA8) ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string dump_compact(const json& value) {
  return escape_line_separators(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

std::string dump_compact(const ordered_json& value) {
  return escape_line_separators(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace hmr::base
