// Window geometry persistence on GTK: restores a window's kept geometry
// before its first show, follows its changes, and writes the file at exit.
// Main thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "host/window_state.h"

namespace hmr::host {

// Applies the saved geometry of `label` (fitted to the monitors and the
// minimum size) and records the window's later changes into `store`.
void keep_window_geometry(WindowStateStore& store, const std::string& label, GtkWindow* window,
                          Size min_size);

// The inner size, in logical pixels, that the window `label` first shows at
// once keep_window_geometry has applied its kept geometry: that geometry
// fitted to the monitors, or `default_size` when none is kept (or without a
// store); none when it opens maximised or full screen, a size the window
// manager gives.
std::optional<Size> first_inner_size(const WindowStateStore* store, const std::string& label,
                                     Size default_size, Size min_size);

// The primary monitor, where the page's screen is measured.
struct MonitorPixels {
  std::uint32_t long_side = 0;  // in device pixels
  int scale = 1;                // device pixels per logical pixel
};

// None without a display or monitor.
std::optional<MonitorPixels> primary_monitor();

}  // namespace hmr::host
