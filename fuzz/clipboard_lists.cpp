// The clipboard's file lists ("text/uri-list" and GNOME's copied-files form)
// and a path held as text, on arbitrary bytes: every path that comes out is
// absolute and free of NUL bytes, and the text rule keeps nothing it should
// have cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "clipboard/file_list.h"
#include "clipboard/text_path.h"

namespace {

void check_paths(const std::optional<std::vector<std::string>>& paths) {
  if (!paths) return;
  for (const std::string& path : *paths) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  check_paths(hmr::clipboard::parse_uri_list(body));
  check_paths(hmr::clipboard::parse_gnome_copied_files(body));
  if (auto path = hmr::clipboard::path_from_file_uri(body)) check_paths({{*path}});

  // The text step as the reader runs it: cut at a NUL, made valid UTF-8.
  const std::string text = hmr::base::lossy_utf8(body.substr(0, body.find('\0')));
  const std::string candidate = hmr::clipboard::path_candidate_from_text(text);
  if (candidate.find('\n') != std::string::npos || candidate.size() > text.size()) __builtin_trap();
  if (!candidate.empty() && (candidate.front() == '"' || candidate.back() == '"')) __builtin_trap();
  return 0;
}
