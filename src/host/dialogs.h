// Native dialogs for the page: the open dialog, the Yes/No message box, and
// the page's own alert and confirm boxes. Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "commands/command_call.h"

namespace hmr::host {

// "dialog.open": {title?, multiple?, directory?, filters?: [{name, extensions}]}
// -> the chosen paths, or null when cancelled. Extensions match in any letter case.
void open_dialog(GtkWindow* parent, commands::CommandCall& call);

// "dialog.ask": {message, title?, kind?, okLabel?, cancelLabel?} -> true for the first button.
void ask_dialog(GtkWindow* parent, commands::CommandCall& call);

// What the Yes/No box shows. `kind` is "warning", "error", "info", or anything else for a question.
struct AskDialog {
  std::string message;
  std::string title;
  std::string kind;
  std::string ok_label = "Yes";
  std::string cancel_label = "No";
};

// The least width of the Yes/No box, so that its title and text are read in one glance.
inline constexpr int kAskDialogWidth = 400;

// The Yes/No box, not yet shown: the text with the icon of its kind, the title, and the buttons
// (Yes the default, answering GTK_RESPONSE_YES; No answering GTK_RESPONSE_NO).
GtkWidget* new_ask_dialog(GtkWindow* parent, const AskDialog& ask);

// Shows the page's alert() and confirm() as native message boxes.
void attach_script_dialogs(WebKitWebView* view);

// "*.[pP][nN][gG]" for "png": a pattern that matches the extension in any case.
std::string case_insensitive_pattern(const std::string& extension);

}  // namespace hmr::host
