// Native dialogs for the page: the open dialog, the Yes/No message box, and
// the page's own alert and confirm boxes. Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include "commands/command_call.h"

namespace hmr::host {

// "dialog.open": {title?, multiple?, directory?, filters?: [{name, extensions}]}
// -> the chosen paths, or null when cancelled. Extensions match in any letter case.
void open_dialog(GtkWindow* parent, CommandCall& call);

// "dialog.ask": {message, title?, kind?, okLabel?, cancelLabel?} -> true for the first button.
void ask_dialog(GtkWindow* parent, CommandCall& call);

// Shows the page's alert() and confirm() as native message boxes.
void attach_script_dialogs(WebKitWebView* view);

// "*.[pP][nN][gG]" for "png": a pattern that matches the extension in any case.
std::string case_insensitive_pattern(const std::string& extension);

}  // namespace hmr::host
