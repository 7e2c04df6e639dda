// Parsing the file lists that desktop programs put on the clipboard: the
// "text/uri-list" form and GNOME's "x-special/gnome-copied-files" form.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hmr::clipboard {

// The local path of one "file:" URI ("file:///a%20b", "file://localhost/a",
// "file:/a"), percent escapes decoded to bytes. None for any other scheme, a
// remote host, a bad escape or a NUL (raw or escaped).
std::optional<std::string> path_from_file_uri(std::string_view uri);

// The paths of a "text/uri-list" body in its order, duplicates kept. Lines
// end with CRLF (a bare LF is accepted too); lines starting with "#" are
// comments and empty lines are skipped. None when any entry is not a local
// file URI: such a list cannot be opened as files at all.
std::optional<std::vector<std::string>> parse_uri_list(std::string_view body);

// The same for "x-special/gnome-copied-files": a first line "copy" or "cut",
// then one URI per line.
std::optional<std::vector<std::string>> parse_gnome_copied_files(std::string_view body);

}  // namespace hmr::clipboard
