/*
 * Shows the file chooser and question boxes that the page asks for through the bridge, and the
 * boxes behind its alert() and confirm(). The first two return at once: the call moves into a heap
 * object that travels with the dialog, and the response handler answers it, frees it and disposes
 * of the dialog. Script dialogs instead block in a nested main loop, because the script needs its
 * answer before it can go on.
 */
#include "host/dialogs.h"

#include <cctype>
#include <memory>

namespace hmr::host {
namespace {

// Missing and wrongly typed values both give the fallback, so an okLabel of 5 becomes "Yes". An
// empty string is a valid value and is kept.
std::string string_arg(const commands::CommandCall& call, const char* key,
                       std::string fallback = {}) {
  auto it = call.args.find(key);
  return it != call.args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Only a JSON true counts; 1 and "true" read as false.
bool bool_arg(const commands::CommandCall& call, const char* key) {
  auto it = call.args.find(key);
  return it != call.args.end() && it->is_boolean() && it->get<bool>();
}

// Keeps the call, and with it the responder, while the dialog is open. The opener allocates it and
// the response handler takes ownership.
struct PendingCall {
  commands::CommandCall call;
};

void add_filters(GtkFileChooser* chooser, const json& filters) {
  if (!filters.is_array()) return;
  for (const json& filter : filters) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    auto name = filter.find("name");
    // The temporary string lives until the end of this full call, long enough for GTK to copy the
    // name.
    gtk_file_filter_set_name(gtk_filter,
                             name != filter.end() && name->is_string() ? name->get<std::string>().c_str() : "");
    auto extensions = filter.find("extensions");
    if (extensions != filter.end() && extensions->is_array()) {
      for (const json& ext : *extensions) {
        if (ext.is_string()) {
          gtk_file_filter_add_pattern(gtk_filter, case_insensitive_pattern(ext.get<std::string>()).c_str());
        }
      }
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  // Cancelling or closing the chooser is not an error: the page gets null. An accepted choice is
  // an array even for a single file, such as ["/a/b.png"].
  if (response != GTK_RESPONSE_ACCEPT) {
    pending->call.responder.resolve(nullptr);
  } else {
    json paths = json::array();
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = names; item; item = item->next) {
      paths.push_back(std::string(static_cast<char*>(item->data)));
    }
    // The caller owns both the list and its strings, hence the full free after copying.
    g_slist_free_full(names, g_free);
    pending->call.responder.resolve(std::move(paths));
  }
  // Drops the reference from gtk_file_chooser_native_new. A native dialog is not a widget and GTK
  // does not keep it alive, so that reference has to last until the response.
  g_object_unref(dialog);
}

// Any unknown kind, the empty string included, is shown as a question.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  if (kind == "info") return GTK_MESSAGE_INFO;
  return GTK_MESSAGE_QUESTION;
}

const char* icon_name(GtkMessageType type) {
  switch (type) {
    case GTK_MESSAGE_WARNING: return "dialog-warning";
    case GTK_MESSAGE_ERROR: return "dialog-error";
    case GTK_MESSAGE_INFO: return "dialog-information";
    default: return "dialog-question";
  }
}

}  // namespace

// Builds a glob that accepts either case of each letter: "mp4" becomes "*.[mM][pP]4". A wildcard
// in the extension is bracketed to stand for itself, so "a?" becomes "*.[aA][?]".
std::string case_insensitive_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // The character functions are defined only for unsigned char values and EOF; a plain char may
    // be negative.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void open_dialog(GtkWindow* parent, commands::CommandCall& call) {
  bool directory = bool_arg(call, "directory");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      string_arg(call, "title").c_str(), parent,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, bool_arg(call, "multiple"));
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Filters describe files by extension, so they are left out when a folder is being picked.
  if (!directory) {
    if (auto filters = call.args.find("filters"); filters != call.args.end()) {
      add_filters(chooser, *filters);
    }
  }
  // Moves the call away, so every argument must have been read before this line. The handler is
  // connected before the dialog is shown, so no response is missed.
  auto* pending = new PendingCall{std::move(call)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_open_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Only builds the box; the caller connects the response handler and shows it.
GtkWidget* new_ask_dialog(GtkWindow* parent, const AskDialog& ask) {
  const GtkMessageType type = message_type(ask.kind);
  // The message goes through "%s" so that a percent sign in it is shown as text and not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             ask.message.c_str());
  // GTK 3 no longer shows the kind's icon by itself, though it is what tells the question apart
  // at a glance.
  GtkWidget* image = gtk_image_new_from_icon_name(icon_name(type), GTK_ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_widget_show(image);
  // An image of its own makes the box a message of no kind; its kind (and the name assistive
  // technology reads for it) comes back with the type.
  g_object_set(dialog, "message-type", type, nullptr);
  // Sized for its text alone, the box is so narrow that the window manager cuts its title.
  gtk_window_set_default_size(GTK_WINDOW(dialog), kAskDialogWidth, -1);
  if (!ask.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), ask.title.c_str());
  // These response codes are what ask_dialog tests: only GTK_RESPONSE_YES counts as agreement. It
  // is also the default response, so Enter picks the OK button.
  gtk_dialog_add_button(GTK_DIALOG(dialog), ask.cancel_label.c_str(), GTK_RESPONSE_NO);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ask.ok_label.c_str(), GTK_RESPONSE_YES);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  return dialog;
}

void ask_dialog(GtkWindow* parent, commands::CommandCall& call) {
  auto message = commands::take_arg<std::string>(call, "message");
  // The message is the one required argument. Its absence is answered here, before any dialog or
  // pending object exists.
  if (!message) return call.responder.reject(message.error());
  GtkWidget* dialog = new_ask_dialog(
      parent, {*message, string_arg(call, "title"), string_arg(call, "kind"),
               string_arg(call, "okLabel", "Yes"), string_arg(call, "cancelLabel", "No")});
  auto* pending = new PendingCall{std::move(call)};
  // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
  // Closing the box or pressing Escape gives another response code than YES and so resolves to
  // false.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<PendingCall> p(static_cast<PendingCall*>(data));
                     p->call.responder.resolve(response == GTK_RESPONSE_YES);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  gtk_widget_show(dialog);
}

void attach_script_dialogs(WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(+[](WebKitWebView* v, WebKitScriptDialog* script, gpointer) -> gboolean {
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
    // Other types, such as prompt(), are left to WebKit's own handling by returning FALSE.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(v));
    // For a view that is not inside a window, GTK returns the topmost widget, which need not be a
    // window; the box then has no parent.
    GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GTK_DIALOG_MODAL, confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
        confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", webkit_script_dialog_get_message(script));
    // Runs a nested main loop, so other main-thread work continues while the box is open. `script`
    // stays valid because the signal handler has not returned yet.
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // Only confirm() has a result to set, and any response but OK counts as false.
    if (confirm) webkit_script_dialog_confirm_set_confirmed(script, response == GTK_RESPONSE_OK);
    gtk_widget_destroy(dialog);
    return TRUE;
  }), nullptr);
}

}  // namespace hmr::host
