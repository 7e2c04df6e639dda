// A timestamped trace of the start-up stages, for the start-up benchmark:
// with HMR_STARTUP_TRACE set, each stage prints one line
//   startup-trace <CLOCK_MONOTONIC ms> <stage>
// to stderr. Costs one getenv when off. trace_startup may be called from any
// thread (each line is one write); the view's stages are the main thread's.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace hmr::host {

void trace_startup(std::string_view stage);

// Traces the main view's page load, its window's mapping and its first draw.
void trace_view_startup(GtkWindow* window, WebKitWebView* view);

}  // namespace hmr::host
