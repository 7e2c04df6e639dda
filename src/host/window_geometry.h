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

// The long side of the primary monitor in device pixels, where the page's
// screen is measured; none without a display or monitor.
std::optional<std::uint32_t> primary_monitor_long_side();

}  // namespace hmr::host
