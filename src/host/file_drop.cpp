#include "host/file_drop.h"

#include "host/bridge.h"
#include "lib/json_text.h"

namespace hmr::host {
namespace {

constexpr const char* kEvent = "hmr://drag-drop";

struct DropState {
  bool inside = false;
  bool dropping = false;
};

void send(WebKitWebView* view, const json& payload) {
  emit_event(view, kEvent, dump_compact(payload));
}

}  // namespace

std::vector<std::string> paths_from_uris(char** uris) {
  std::vector<std::string> paths;
  for (char** uri = uris; uri && *uri; ++uri) {
    if (char* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  return paths;
}

void attach_file_drop(WebKitWebView* view) {
  auto* state = new DropState();
  g_object_set_data_full(G_OBJECT(view), "hmr-drop-state", state,
                         [](gpointer p) { delete static_cast<DropState*>(p); });
  // These run before WebKit's own handlers, which are connected "after".
  g_signal_connect(view, "drag-motion",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext*, gint, gint, guint, gpointer data) -> gboolean {
                     auto* s = static_cast<DropState*>(data);
                     if (!s->inside) {
                       s->inside = true;
                       send(WEBKIT_WEB_VIEW(w), {{"type", "enter"}, {"paths", json::array()}});
                     } else {
                       send(WEBKIT_WEB_VIEW(w), {{"type", "over"}});
                     }
                     return FALSE;
                   }),
                   state);
  g_signal_connect(view, "drag-leave",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext*, guint, gpointer data) {
                     auto* s = static_cast<DropState*>(data);
                     if (s->inside && !s->dropping) send(WEBKIT_WEB_VIEW(w), {{"type", "leave"}});
                     s->inside = false;
                   }),
                   state);
  g_signal_connect(view, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) -> gboolean {
                     static_cast<DropState*>(data)->dropping = true;
                     return FALSE;
                   }),
                   state);
  g_signal_connect(view, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* w, GdkDragContext*, gint, gint, GtkSelectionData* selection,
                                  guint, guint, gpointer data) {
                     auto* s = static_cast<DropState*>(data);
                     if (!s->dropping) return;  // data fetched while hovering
                     s->dropping = false;
                     s->inside = false;
                     char** uris = gtk_selection_data_get_uris(selection);
                     std::vector<std::string> paths = paths_from_uris(uris);
                     g_strfreev(uris);
                     send(WEBKIT_WEB_VIEW(w), {{"type", "drop"}, {"paths", paths}});
                   }),
                   state);
}

}  // namespace hmr::host
