// Handing URLs and files to the desktop: web, mail and telephone links to the
// system's handler, and showing a file in the file manager. Never through a
// shell, and a revealed file is never opened or run. Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include "commands/command_call.h"

namespace hmr::host {

// "opener.reveal": {path} -> null. Asks the file manager to show the file
// selected; without one, opens the file's folder.
void reveal_in_file_manager(commands::CommandCall& call);

// For the navigation policy: a link that leaves the page (a new-window target,
// or a primary click with Ctrl or Shift and no Alt or Meta) to an allowed URL
// goes to the system's handler. True when it was handed over.
bool open_link_externally(GtkWindow* parent, WebKitNavigationAction* action, bool new_window);

}  // namespace hmr::host
