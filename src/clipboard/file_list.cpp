/*
 * Turns the text of a clipboard file list into local paths. Both list parsers cut the body into
 * lines and hand them to one shared loop, which converts each entry through the single-URI
 * function; that function checks scheme and host before it decodes escapes. Failure travels up as
 * nullopt, so one bad entry discards the whole list, while a body without entries gives an empty
 * list.
 */
#include "clipboard/file_list.h"

#include <cctype>

namespace hmr::clipboard {
namespace {

// Only `text` is lowered, so `prefix` must be given in lower case. The cast keeps bytes above 0x7F
// from reaching tolower as negative values, which would be undefined.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A NUL, raw or escaped, would silently cut the path short in every
    // system call.
    if (text[i] == '\0') return std::nullopt;
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: at i = 0, "%4" (size 2) fails and "%41" (size 3)
    // passes.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return std::nullopt;
    out += byte;
    i += 2;
  }
  return out;
}

// Splits at LF, dropping a CR before it.
std::vector<std::string_view> split_lines(std::string_view body) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // A final LF adds no empty line: "a\r\nb\n" gives "a" and "b". The views point into `body`,
  // which must outlive them.
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::optional<std::vector<std::string>> paths_of_lines(const std::vector<std::string_view>& lines,
                                                       size_t first) {
  std::vector<std::string> paths;
  for (size_t i = first; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty() || line.front() == '#') continue;
    std::optional<std::string> path = path_from_file_uri(line);
    if (!path) return std::nullopt;
    paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace

std::optional<std::string> path_from_file_uri(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, "file:")) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    // The size check turns the prefix test into a whole-name match, so "localhost.example" counts
    // as remote.
    bool local = host.empty() || (host.size() == 9 && starts_with_ignoring_case(host, "localhost"));
    if (!local) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with("/")) return std::nullopt;
  return percent_decode(rest);
}

std::optional<std::vector<std::string>> parse_uri_list(std::string_view body) {
  return paths_of_lines(split_lines(body), 0);
}

std::optional<std::vector<std::string>> parse_gnome_copied_files(std::string_view body) {
  std::vector<std::string_view> lines = split_lines(body);
  size_t first = 0;
  if (!lines.empty() && (lines[0] == "copy" || lines[0] == "cut")) first = 1;
  return paths_of_lines(lines, first);
}

}  // namespace hmr::clipboard
