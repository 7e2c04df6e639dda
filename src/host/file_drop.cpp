/*
 * Turns GTK's drag signals into page events that carry local file paths. Each watched view owns a
 * DropState, and emission hooks shared by the whole process find it through the widget the signal
 * names. The paths come with drag-data-received, either before the drop, while hovering, or after
 * it, so on_drop and on_data can both complete a drop: whichever runs second sends it.
 */
#include "host/file_drop.h"

#include "base/json_text.h"
#include "host/bridge.h"

namespace hmr::host {
namespace {

constexpr const char* kEvent = "hmr://drag-drop";

// `dropping` means that the drop has happened and its paths are still awaited.
struct DropState {
  bool inside = false;
  bool dropping = false;
  bool have_paths = false;  // WebKit fetched the data while hovering
  std::vector<std::string> paths;
};

void send(WebKitWebView* view, const json& payload) {
  emit_event(view, kEvent, base::dump_compact(payload));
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

namespace {

DropState* state_of(const GValue* params) {
  GObject* widget = G_OBJECT(g_value_get_object(&params[0]));
  // The hooks see the drags of every widget in the process; one without a DropState yields null
  // and is passed over.
  if (!WEBKIT_IS_WEB_VIEW(widget)) return nullptr;
  return static_cast<DropState*>(g_object_get_data(widget, "hmr-drop-state"));
}

WebKitWebView* view_of(const GValue* params) {
  return WEBKIT_WEB_VIEW(g_value_get_object(&params[0]));
}

// WebKit's own drag handlers are connected first and stop the emission, so
// the host watches the drag signals through emission hooks, which run before
// any handler.
gboolean on_motion(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  if (DropState* s = state_of(params)) {
    if (!s->inside) {
      s->inside = true;
      if (!s->dropping) {
        s->have_paths = false;
        s->paths.clear();
      }
      send(view_of(params), {{"type", "enter"}, {"paths", json::array()}});
    } else {
      send(view_of(params), {{"type", "over"}});
    }
  }
  // TRUE keeps the hook installed; FALSE would remove it for all views.
  return TRUE;
}

gboolean on_leave(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  if (DropState* s = state_of(params)) {
    if (s->inside && !s->dropping) send(view_of(params), {{"type", "leave"}});
    // The paths stay, because GTK emits drag-leave just before drag-drop too and on_drop still
    // needs them.
    s->inside = false;
  }
  return TRUE;
}

void send_drop(WebKitWebView* view, DropState& s) {
  s.dropping = false;
  s.inside = false;
  s.have_paths = false;
  send(view, {{"type", "drop"}, {"paths", std::move(s.paths)}});
  s.paths.clear();
}

gboolean on_drop(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  DropState* s = state_of(params);
  if (!s) return TRUE;
  if (s->have_paths) {
    send_drop(view_of(params), *s);
  } else {
    s->dropping = true;  // the paths come with the data WebKit asks for now
  }
  return TRUE;
}

gboolean on_data(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  DropState* s = state_of(params);
  if (!s) return TRUE;
  // Index 0 is the widget, followed by the context, x, y and then the selection data.
  auto* selection = static_cast<GtkSelectionData*>(g_value_get_boxed(&params[4]));
  char** uris = selection ? gtk_selection_data_get_uris(selection) : nullptr;
  if (!uris) return TRUE;  // another target than the file list
  s->paths = paths_from_uris(uris);
  s->have_paths = true;
  g_strfreev(uris);
  if (s->dropping) send_drop(view_of(params), *s);
  return TRUE;
}

void add_hook(const char* signal, GSignalEmissionHook hook) {
  guint id = g_signal_lookup(signal, GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(id, 0, hook, nullptr, nullptr);
}

}  // namespace

void attach_file_drop(WebKitWebView* view) {
  // Emission hooks belong to the signal, not to a view: adding them again for a second view would
  // send each event twice.
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    add_hook("drag-motion", on_motion);
    add_hook("drag-leave", on_leave);
    add_hook("drag-drop", on_drop);
    add_hook("drag-data-received", on_data);
  }
  g_object_set_data_full(G_OBJECT(view), "hmr-drop-state", new DropState(),
                         [](gpointer p) { delete static_cast<DropState*>(p); });
}

}  // namespace hmr::host
