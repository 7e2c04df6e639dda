// WebDriver sessions on the program's own views; only for a process started
// for automation. Main thread.
#pragma once

namespace hmr::host {

class GtkHost;

// Allows automation on the host's web context; a session drives window "main".
void enable_automation(GtkHost& host);

}  // namespace hmr::host
