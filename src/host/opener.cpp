/*
 * Sends links and file locations to other programs of the desktop. A reveal first asks the file
 * manager over the session bus, and turns to launching the containing folder when there is no URI
 * or bus, or when the call fails; on_show_items takes over the pending command once the call is
 * sent. A link click is judged first by its gesture, then by may_open_url, before show_uri
 * launches it.
 */
#include "host/opener.h"

#include <gio/gio.h>

#include <memory>

#include "host/url_policy.h"

namespace hmr::host {
namespace {

// Carries the command across the asynchronous bus call. It lives on the heap, and whoever answers
// the command also deletes it.
struct PendingCall {
  commands::CommandCall call;
  std::string path;
};

Status show_uri(GtkWindow* parent, const std::string& uri) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(parent, uri.c_str(), GDK_CURRENT_TIME, &error)) {
    std::string text = error ? error->message : "the URL could not be opened";
    g_clear_error(&error);
    return Error{text};
  }
  return ok_status();
}

void open_parent_folder(PendingCall& pending) {
  std::unique_ptr<char, decltype(&g_free)> folder(g_path_get_dirname(pending.path.c_str()), g_free);
  std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(folder.get(), nullptr, nullptr),
                                               g_free);
  GError* error = nullptr;
  // Without a URI the launch is skipped and `error` stays null, hence the fixed text below.
  if (!uri || !g_app_info_launch_default_for_uri(uri.get(), nullptr, &error)) {
    std::string text = error ? error->message : "the folder could not be opened";
    g_clear_error(&error);
    pending.call.responder.reject(text);
    return;
  }
  pending.call.responder.resolve(nullptr);
}

// Runs once the call has ended, also on its 5000 ms time-out, and owns `data` from here on.
void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    pending->call.responder.resolve(nullptr);
    return;
  }
  g_clear_error(&error);
  open_parent_folder(*pending);
}

}  // namespace

void reveal_in_file_manager(commands::CommandCall& call) {
  auto path = commands::take_path_arg(call, "path");
  if (!path) return call.responder.reject(path.error());
  // `call` is moved from here, so later answers must go through `pending`.
  auto* pending = new PendingCall{std::move(call), *path};
  std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(path->c_str(), nullptr, nullptr),
                                               g_free);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!uri || !bus) {
    if (bus) g_object_unref(bus);
    open_parent_folder(*pending);
    delete pending;
    return;
  }
  const char* uris[] = {uri.get(), nullptr};
  // The variant copies the strings and the call holds its own reference to the bus, so both may be
  // released on return.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_show_items, pending);
  g_object_unref(bus);
}

bool open_link_externally(GtkWindow* parent, WebKitNavigationAction* action, bool new_window) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    return false;
  }
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  bool leaves_page = new_window;
  if (!leaves_page && webkit_navigation_action_get_mouse_button(action) == 1) {
    // Ctrl+Shift leaves the page, Ctrl+Alt does not. A new-window target skips this test.
    bool ctrl_or_shift = modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    bool alt_or_meta = modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK);
    leaves_page = ctrl_or_shift && !alt_or_meta;
  }
  if (!leaves_page) return false;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || !may_open_url(uri)) return false;
  return show_uri(parent, uri).ok();
}

}  // namespace hmr::host
