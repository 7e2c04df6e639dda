#include "host/open_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace hmr::host {
namespace {

// The list on the root window and the place on each window, both named for this program.
constexpr const char* kListProperty = "_HMR_OPEN_WINDOWS";
constexpr const char* kPlaceProperty = "_HMR_WINDOW_PLACE";

// More windows than anyone keeps open; a longer list is cut, never trusted in full.
constexpr long kMaxListed = 256;

// Other clients can write these properties: values outside what X11 can address mean the
// window is not one of ours.
constexpr long kMinCoordinate = -32768, kMaxCoordinate = 32767, kMaxFrame = 4096;

struct XFreeDeleter {
  void operator()(unsigned char* data) const {
    if (data) XFree(data);
  }
};

enum class Read { found, missing, gone };

// A 32-bit property of `type` with at most `max_items` items. "gone" when the window no longer
// exists (the caller holds an error trap), "missing" when it has no such property.
Read read_longs(Display* x, Window window, Atom property, Atom type, long max_items,
                std::vector<long>& values) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  const int status = XGetWindowProperty(x, window, property, 0, max_items, False, type,
                                        &actual_type, &actual_format, &count, &after, &raw);
  std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
  if (status != Success) return Read::gone;
  if (actual_type != type || actual_format != 32 || !raw) return Read::missing;
  // Xlib hands format-32 items out as longs, whatever their size on the wire.
  const long* items = reinterpret_cast<const long*>(raw);
  values.assign(items, items + count);
  return Read::found;
}

std::optional<WindowPlace> place_of(const std::vector<long>& values) {
  if (values.size() != 4) return std::nullopt;
  // The items travel as CARDINALs; the corner may lie left of or above the first monitor.
  const long x = static_cast<int32_t>(values[0]), y = static_cast<int32_t>(values[1]);
  const long width = values[2], height = values[3];
  if (x < kMinCoordinate || x > kMaxCoordinate || y < kMinCoordinate || y > kMaxCoordinate ||
      width < 0 || width > kMaxFrame || height < 0 || height > kMaxFrame) {
    return std::nullopt;
  }
  return WindowPlace{{static_cast<int>(x), static_cast<int>(y)},
                     {static_cast<int>(width), static_cast<int>(height)}};
}

void write_place(Display* x, Window window, Atom property, const WindowPlace& place) {
  const long values[4] = {static_cast<long>(static_cast<uint32_t>(place.corner.x)),
                          static_cast<long>(static_cast<uint32_t>(place.corner.y)),
                          place.frame.width, place.frame.height};
  XChangeProperty(x, window, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values), 4);
}

// The X side of a window, when it has one.
struct XWindow {
  GdkDisplay* display = nullptr;
  Display* x = nullptr;
  Window id = None;
};

std::optional<XWindow> x_window_of(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return std::nullopt;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  return XWindow{display, gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(gdk_window)};
}

}  // namespace

std::optional<Point> place_among_open_windows(
    GtkWindow* window,
    const std::function<std::optional<Point>(std::span<const WindowPlace>)>& choose) {
  gtk_widget_realize(GTK_WIDGET(window));
  const std::optional<XWindow> own = x_window_of(window);
  if (!own) return choose({});
  Display* x = own->x;
  const Atom list_property = XInternAtom(x, kListProperty, False);
  const Atom place_property = XInternAtom(x, kPlaceProperty, False);
  const Window root = DefaultRootWindow(x);

  gdk_x11_display_grab(own->display);
  gdk_x11_display_error_trap_push(own->display);
  std::vector<long> listed;
  if (read_longs(x, root, list_property, XA_WINDOW, kMaxListed, listed) != Read::found) {
    listed.clear();
  }
  std::vector<long> kept;
  std::vector<WindowPlace> places;
  for (long id : listed) {
    const Window other = static_cast<Window>(id);
    if (other == own->id || std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    std::vector<long> values;
    const Read read = read_longs(x, other, place_property, XA_CARDINAL, 4, values);
    if (read == Read::gone) continue;
    kept.push_back(id);
    // A window that is not shown yet and was placed by nobody has no corner to keep clear.
    if (read == Read::found) {
      if (auto place = place_of(values)) places.push_back(*place);
    }
  }
  const std::optional<Point> corner = choose(places);
  if (corner) write_place(x, own->id, place_property, {*corner, {0, 0}});
  if (kept.size() >= static_cast<size_t>(kMaxListed)) kept.erase(kept.begin());
  kept.push_back(static_cast<long>(own->id));
  XChangeProperty(x, root, list_property, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(kept.data()), static_cast<int>(kept.size()));
  XSync(x, False);
  gdk_x11_display_error_trap_pop_ignored(own->display);
  gdk_x11_display_ungrab(own->display);
  gdk_display_flush(own->display);
  return corner;
}

void publish_window_place(GtkWindow* window, const WindowPlace& place) {
  const std::optional<XWindow> own = x_window_of(window);
  if (!own) return;
  write_place(own->x, own->id, XInternAtom(own->x, kPlaceProperty, False), place);
}

WindowPlace current_place(GtkWindow* window) {
  WindowPlace place;
  gtk_window_get_position(window, &place.corner.x, &place.corner.y);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    place.frame = {std::clamp(frame.width - width, 0, 4096), std::clamp(frame.height - height, 0, 4096)};
  }
  return place;
}

}  // namespace hmr::host
