#include "host/window_geometry.h"

#include <algorithm>
#include <vector>

#include "host/open_windows.h"
#include "host/window_cascade.h"

namespace hmr::host {
namespace {

struct Tracker {
  WindowStateStore* store;
  std::string label;
  WindowGeometry geometry;
  // Where a cascade put the window, and the kept corner it stepped from: while the window stays
  // there, the kept corner is what it keeps, so that the cascade never wanders into the file.
  std::optional<Point> cascaded;
  Point kept_corner;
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
    const WindowPlace place = current_place(window);
    publish_window_place(window, place);
    Point corner = place.corner;
    if (tracker->cascaded && corner == *tracker->cascaded) corner = tracker->kept_corner;
    tracker->geometry.bounds.x = corner.x;
    tracker->geometry.bounds.y = corner.y;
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

// The corner for a window opening at the kept `bounds` while `others` are open: a step on from
// every other window, on the work area it opens on.
Point cascade_corner(const Rect& bounds, std::span<const WindowPlace> others) {
  std::vector<Point> taken;
  Size frame;
  for (const WindowPlace& other : others) {
    taken.push_back(other.corner);
    // The window manager frames the program's windows alike; the new one is not framed yet.
    frame.width = std::max(frame.width, other.frame.width);
    frame.height = std::max(frame.height, other.frame.height);
  }
  const Size outer{bounds.width + frame.width, bounds.height + frame.height};
  return cascade_position({bounds.x, bounds.y}, outer, monitor_work_areas(), taken);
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
  auto* tracker = new Tracker{&store, label, {}, std::nullopt, {}};
  if (auto restored = restored_geometry(store, label, min_size)) {
    WindowGeometry fitted = *restored;
    gtk_window_set_default_size(window, fitted.bounds.width, fitted.bounds.height);
    const bool normal = !fitted.maximized && !fitted.fullscreen;
    const Point kept{fitted.bounds.x, fitted.bounds.y};
    // Windows of the program that are open already, in this process or others, are not covered:
    // the kept corner is taken when it is free, else the next free step of a cascade.
    const Point corner = *place_among_open_windows(window, [&](std::span<const WindowPlace> others) {
      return normal ? cascade_corner(fitted.bounds, others) : kept;
    });
    if (corner != kept) {
      tracker->cascaded = corner;
      tracker->kept_corner = kept;
    }
    gtk_window_move(window, corner.x, corner.y);
    gtk_window_set_decorated(window, fitted.decorated);
    if (fitted.maximized) gtk_window_maximize(window);
    if (fitted.fullscreen) gtk_window_fullscreen(window);
    tracker->geometry = fitted;
    store.record(label, fitted);
  } else {
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    tracker->geometry.bounds = {0, 0, width, height};
    // Nothing kept: the window manager places the window, which is listed all the same so that
    // later windows keep clear of it once it is shown.
    place_among_open_windows(window, [](std::span<const WindowPlace>) { return std::nullopt; });
  }
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), tracker);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), tracker);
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
