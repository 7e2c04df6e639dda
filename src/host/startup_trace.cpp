/*
 * Prints timestamped start-up stages to stderr when tracing is switched on. trace_view_startup
 * connects GTK and WebKit signals whose handlers report through trace_startup, which other code
 * can also call directly for its own stages.
 */
#include "host/startup_trace.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace hmr::host {
namespace {

// The environment is read at the first call, so later changes to the variable have no effect.
bool tracing() {
  static const bool on = std::getenv("HMR_STARTUP_TRACE") != nullptr;
  return on;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static const char* const names[] = {"page load started", "page load redirected",
                                      "page load committed", "page load finished"};
  // The names stand in the order of WebKitLoadEvent, whose values run from 0 (started) to 3
  // (finished).
  trace_startup(names[event]);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  trace_startup("main window mapped");
  // FALSE lets the event continue to other handlers; the draw handler below returns it so that the
  // view still paints.
  return FALSE;
}

// The first draw of the view once its window is visible.
gboolean on_draw(GtkWidget* widget, cairo_t*, gpointer) {
  static bool drawn = false;
  if (drawn || !gtk_widget_get_mapped(widget)) return FALSE;
  drawn = true;
  trace_startup("main view first draw");
  return FALSE;
}

}  // namespace

void trace_startup(std::string_view stage) {
  if (!tracing()) return;
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // The stage need not end in a null byte, so its length is passed as the precision. 12 s and
  // 345678900 ns print as 12345.7.
  std::fprintf(stderr, "startup-trace %.1f %.*s\n", t.tv_sec * 1e3 + t.tv_nsec / 1e6,
               static_cast<int>(stage.size()), stage.data());
}

void trace_view_startup(GtkWindow* window, WebKitWebView* view) {
  if (!tracing()) return;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(view, "draw", G_CALLBACK(on_draw), nullptr);
}

}  // namespace hmr::host
