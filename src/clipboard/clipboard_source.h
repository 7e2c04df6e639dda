// What the clipboard import needs of a clipboard: the offered targets and the
// data of one target, as an owner answers them. The GTK backend implements it
// for the desktop; tests use a fake, so the reading order and the text rules
// run without a display.
//
// Calling thread: the blocking-pool thread of one `clipboard_paste` call. An
// implementation that must touch a toolkit on another thread does so itself
// and waits with a time-out, so no call blocks for ever.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hmr::clipboard {

// One answer of the clipboard's owner. `os_error` is 0 when the owner
// answered; otherwise an errno value (ETIMEDOUT for an owner that stayed
// silent past the time-out). `data` is empty when the owner answered without
// data for the target; present data may still hold 0 bytes.
struct ClipboardReply {
  int os_error = 0;
  std::optional<std::string> data;
};

// The target names an owner offers.
struct ClipboardTargets {
  int os_error = 0;
  std::vector<std::string> names;
};

class ClipboardSource {
 public:
  virtual ~ClipboardSource() = default;

  // The offered target names ("text/uri-list", "image/png", ...). No owner
  // gives an empty list without an error.
  virtual ClipboardTargets targets() = 0;

  // The raw bytes of `target`, exactly as offered.
  virtual ClipboardReply contents(const std::string& target) = 0;

  // The clipboard's text as UTF-8, converted from whichever text target the
  // owner offers.
  virtual ClipboardReply text() = 0;
};

}  // namespace hmr::clipboard
