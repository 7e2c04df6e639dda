/*
 * Carries window geometry between a WindowStateStore and GTK in both directions. At setup the kept
 * record is fitted to the present monitors and applied to the window; afterwards two signal
 * handlers update one Tracker per window and copy it into the store. They share that Tracker, so
 * the flags set by the state handler decide whether the configure handler may overwrite the
 * bounds. Only the store's memory changes here; writing the file is left to its save.
 */
#include "host/window_geometry.h"

#include <algorithm>
#include <vector>

namespace hmr::host {
namespace {

// The store is borrowed and must outlive the window, because the handlers write through this
// pointer on each event.
struct Tracker {
  WindowStateStore* store;
  std::string label;
  WindowGeometry geometry;
};

// The primary monitor goes to the front because clamp_geometry centres a window that overlaps no
// monitor on the first area. Without a display the list is empty and only the minimum size
// applies.
std::vector<Rect> monitor_work_areas() {
  std::vector<Rect> areas;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    Rect rect{area.x, area.y, area.width, area.height};
    if (monitor == primary) {
      areas.insert(areas.begin(), rect);
    } else {
      areas.push_back(rect);
    }
  }
  return areas;
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* tracker = static_cast<Tracker*>(data);
  GtkWindow* window = GTK_WINDOW(widget);
  // Only the normal geometry is kept, so that leaving maximised or full
  // screen gives the old size back after a restart.
  if (!tracker->geometry.maximized && !tracker->geometry.fullscreen) {
    gtk_window_get_position(window, &tracker->geometry.bounds.x, &tracker->geometry.bounds.y);
    gtk_window_get_size(window, &tracker->geometry.bounds.width, &tracker->geometry.bounds.height);
  }
  tracker->geometry.decorated = gtk_window_get_decorated(window);
  tracker->store->record(tracker->label, tracker->geometry);
  return FALSE;
}

// The kept geometry of `label` fitted to the monitors as they are now.
std::optional<WindowGeometry> restored_geometry(const WindowStateStore& store,
                                                const std::string& label, Size min_size) {
  std::optional<WindowGeometry> saved = store.find(label);
  if (!saved) return std::nullopt;
  return clamp_geometry(*saved, monitor_work_areas(), min_size);
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* tracker = static_cast<Tracker*>(data);
  // new_window_state holds the whole state, not just the changed bits, so both flags can be set
  // afresh from each event.
  tracker->geometry.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  tracker->geometry.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  tracker->store->record(tracker->label, tracker->geometry);
  return FALSE;
}

}  // namespace

void keep_window_geometry(WindowStateStore& store, const std::string& label, GtkWindow* window,
                          Size min_size) {
  if (store.is_excluded(label)) return;
  auto* tracker = new Tracker{&store, label, {}};
  if (auto restored = restored_geometry(store, label, min_size)) {
    WindowGeometry fitted = *restored;
    gtk_window_set_default_size(window, fitted.bounds.width, fitted.bounds.height);
    gtk_window_move(window, fitted.bounds.x, fitted.bounds.y);
    gtk_window_set_decorated(window, fitted.decorated);
    if (fitted.maximized) gtk_window_maximize(window);
    if (fitted.fullscreen) gtk_window_fullscreen(window);
    // Starting from the restored flags keeps the first configure events of a window that opens
    // maximised from replacing its normal bounds.
    tracker->geometry = fitted;
    store.record(label, fitted);
  } else {
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    tracker->geometry.bounds = {0, 0, width, height};
  }
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), tracker);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), tracker);
  // The window frees the tracker when it is finalised, after its signal handlers are gone. Call
  // this function once per window: setting the key again would free the first tracker while its
  // handlers still use it.
  g_object_set_data_full(G_OBJECT(window), "hmr-geometry-tracker", tracker,
                         [](gpointer p) { delete static_cast<Tracker*>(p); });
}

std::optional<Size> first_inner_size(const WindowStateStore* store, const std::string& label,
                                     Size default_size, Size min_size) {
  // Shares the fitting step with keep_window_geometry, so the size given here matches the one
  // applied there.
  std::optional<WindowGeometry> fitted =
      store ? restored_geometry(*store, label, min_size) : std::nullopt;
  if (!fitted) return default_size;
  if (fitted->maximized || fitted->fullscreen) return std::nullopt;
  return Size{fitted->bounds.width, fitted->bounds.height};
}

std::optional<MonitorPixels> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
  // GDK reports logical pixels, so a monitor of 1920 by 1080 at scale 2 has a long side of 3840.
  int long_side = std::max(area.width, area.height) * scale;
  if (long_side <= 0) return std::nullopt;
  return MonitorPixels{static_cast<std::uint32_t>(long_side), scale};
}

}  // namespace hmr::host
