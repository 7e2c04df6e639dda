// Building windows with one web view each, and the window facts the host
// keeps about them. Main thread.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "commands/host_handle.h"
#include "host/app_context.h"

namespace hmr::host {

class GtkHost;

// Creates the window of `options` with its web view, bridge, navigation lock, init
// script and engine watch, registers it under its label and loads its page. `main_config`
// adds the configured window's minimum size, background and hidden start.
Status build_window(GtkHost& host, const commands::WindowOptions& options,
                    const WindowConfig* main_config = nullptr);

}  // namespace hmr::host
