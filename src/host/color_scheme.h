// The desktop's colour-scheme preference, and the window theme the page
// chose. WebKit takes prefers-color-scheme from GtkSettings, so the host
// keeps "gtk-application-prefer-dark-theme" right: the page's explicit theme,
// or else the desktop's preference, followed while the program runs.
// Main thread.
#pragma once

#include <string>

namespace hmr::host {

// Reads the desktop preference (the settings portal's
// org.freedesktop.appearance color-scheme) and follows its changes.
void follow_desktop_color_scheme();

// "light", "dark", or "" to follow the desktop again.
void set_page_theme(const std::string& theme);

}  // namespace hmr::host
