// Full screen as the window really is. On X11 the window manager applies a
// full-screen request later, or never (none runs, or it refuses), so the
// window's state is only known once it reports the change. Main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "commands/command_call.h"

namespace hmr::host {

// Whether the window is in full screen now.
bool window_is_fullscreen(GtkWindow* window);

// Asks for full screen on or off and answers `responder` once the window is in
// that state, or after a short wait when the window manager does not apply it;
// the caller then asks the window's real state.
void request_fullscreen(GtkWindow* window, bool on, commands::Responder responder);

// Tells the page of `view` "hmr://fullscreen" with true or false whenever its
// window enters or leaves full screen, whoever asked for it.
void report_fullscreen_changes(GtkWindow* window, WebKitWebView* view);

}  // namespace hmr::host
