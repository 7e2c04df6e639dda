// The product logo as the default icon of every window that sets none of its own. The logo's
// PNGs are compiled into the executable, so nothing is read from the disk.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <vector>

namespace hmr::host {

struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Decodes the logo in every embedded size (16, 24, 32, 48, 64 and 256 pixels square, RGBA),
// smallest first. A size that fails to decode is left out, so the result may be empty; the caller
// owns the images. Any thread.
std::vector<PixbufPtr> load_window_icons();

// Gives every window without an icon of its own the logo, in all sizes, so that the window
// manager picks the fitting one. When nothing decodes, the windows keep the system's default
// icon. Returns whether an icon was set. Main thread, before the first window is shown.
bool set_default_window_icon();

}  // namespace hmr::host
