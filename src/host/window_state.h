// Window geometry that survives a restart: the size, position, maximised, decorated and
// full-screen state of each window, kept by window label in ".window-state.json" next to the
// settings file. This file holds the logic only (records, the file's form, clamping a restored
// geometry to the monitors); the GTK host feeds it from window events and applies what it gives.
//
// Usage (main thread):
//   WindowStateStore store(join_path(folder, ".window-state.json"), {"splash"});
//   store.load();
//   if (auto saved = store.find("main")) apply(clamp_geometry(*saved, work_areas, {480, 360}));
//   ...                                   // store.record("main", geometry) on every change
//   store.save();                         // once, when the last window has closed
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace hmr::host {

struct Rect {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int width = 0, height = 0;
};

// The area two rectangles share, 0 when they do not meet.
int64_t overlap_area(const Rect& a, const Rect& b);

// One window's kept state. `bounds` is the normal (not maximised, not full-screen) geometry in
// logical pixels: the position of the window's top-left corner on the desktop and its inner
// size, so that leaving the maximised or full-screen state restores it.
struct WindowGeometry {
  Rect bounds;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowGeometry&) const = default;
};

using WindowStates = std::map<std::string, WindowGeometry, std::less<>>;

// Reads the file's text. Text that is not JSON, or JSON that is not an object of records, gives
// no records; a single record with a missing, mistyped or out-of-range field is dropped and the
// others are kept. Records of the excluded labels are dropped as well.
WindowStates parse_window_states(std::string_view text,
                                 std::span<const std::string> excluded_labels);

// The file's text: one pretty-printed object keyed by label, fields in a fixed order.
std::string serialise_window_states(const WindowStates& states);

// Fits a restored geometry onto the monitors as they are now. `work_areas` are the usable
// rectangles of the monitors (without panels), the primary one first. The size grows to at least
// `min_size` and shrinks to the work area it is placed on (never below `min_size`). The window
// stays on the monitor it overlaps most and is moved fully into that monitor's work area; when it
// overlaps none (a monitor was unplugged) it is centred on the first work area. Without work areas
// only the minimum size applies.
WindowGeometry clamp_geometry(WindowGeometry geometry, std::span<const Rect> work_areas,
                              Size min_size);

// The records of one file. Not thread-safe: the host uses it on the main thread only.
class WindowStateStore {
 public:
  WindowStateStore(std::string file_path, std::vector<std::string> excluded_labels);

  // Replaces the records with the file's. A missing, unreadable, oversized or corrupt file
  // leaves no records; it is never an error, since the windows then open at their defaults.
  void load();

  // The saved geometry of `label`, if any. Excluded labels never have one.
  std::optional<WindowGeometry> find(std::string_view label) const;

  // Remembers the current geometry of `label`; ignored for excluded labels.
  void record(std::string_view label, const WindowGeometry& geometry);

  // Writes every record (also those loaded and not changed since) through a temporary file and a
  // rename, creating the folder when needed. The error is the OS text.
  Status save() const;

  bool is_excluded(std::string_view label) const;

 private:
  std::string file_path_;
  std::vector<std::string> excluded_labels_;
  WindowStates states_;
};

}  // namespace hmr::host
