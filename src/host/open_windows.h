// The program's open windows on this X display, across all its processes. Every kept window is
// listed on the root window and keeps its top-left corner, and what the window manager's frame
// adds to its size, in a property of its own, so that a further window of any process of the
// program can open beside the others instead of on top of them (window_cascade.h). A window that
// has closed leaves the list the next time a window joins it. Main thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <span>

#include "host/window_cascade.h"

namespace hmr::host {

struct WindowPlace {
  Point corner;  // the frame's top-left corner, as gtk_window_get_position gives it
  Size frame;    // what the frame adds to the inner size; 0 until the window is shown
};

// Holds the display (a server grab, so that windows opening at the same moment in several
// processes see each other) while it reads the places of the program's other open windows, lets
// `choose` pick the corner of `window` from them (none: the window manager places it), lists
// `window` and publishes its corner. Realizes `window`. Without an X display `choose` sees no
// windows and nothing is listed.
std::optional<Point> place_among_open_windows(
    GtkWindow* window,
    const std::function<std::optional<Point>(std::span<const WindowPlace>)>& choose);

// Publishes the place of a listed window anew, after it moved or got its frame.
void publish_window_place(GtkWindow* window, const WindowPlace& place);

// The place of a shown window as it is now: its corner and what its frame adds.
WindowPlace current_place(GtkWindow* window);

}  // namespace hmr::host
