// The clipboard import: what `clipboard_paste` answers for the clipboard's
// contents. The clipboard is examined in a fixed order and the first step
// that finds something answers:
//   1. a file list ("text/uri-list", then "x-special/gnome-copied-files"):
//      its paths in order, unfiltered and untested;
//   2. "image/png" bytes: saved unchanged as a pasted image;
//   3. another picture target (BMP first, then JPEG, GIF, TIFF): decoded,
//      encoded as PNG and saved;
//   4. text naming an existing file or folder: the trimmed text.
// Nothing found answers the empty list. Only the picture steps can fail.
//
// Calling thread: one blocking-pool thread per call, from start to end.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "clipboard/clipboard_source.h"

namespace hmr::clipboard {

// The services the import uses besides the clipboard; tests replace them.
struct ClipboardImportServices {
  // Decodes a picture offered under `mime_type` and encodes it as PNG. An
  // exception thrown here is not caught: it fails the command as a failed
  // task.
  std::function<Result<std::string>(std::string_view bytes, std::string_view mime_type)> to_png;
  // Stores PNG bytes as a pasted image named after `name`; answers its path.
  std::function<Result<std::string>(std::string_view name, std::string_view bytes)> save;
  // True when `path` names something that exists (links followed; relative
  // paths against the working directory).
  std::function<bool(const std::string& path)> path_exists;
};

// The real services: the image codec, the pasted-image store, stat(2).
ClipboardImportServices default_import_services();

// The picture targets of step 3, in the order they are preferred.
const std::vector<std::string_view>& convertible_picture_targets();

// Runs the four steps over `source`. Paths come back as UTF-8 (invalid bytes
// replaced by U+FFFD).
Result<std::vector<std::string>> read_clipboard(ClipboardSource& source, std::string_view name,
                                                const ClipboardImportServices& services);

}  // namespace hmr::clipboard
