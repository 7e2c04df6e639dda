/*
 * Changes a window's full-screen state and answers the caller when the window reports it, when the
 * window is destroyed, or when kSettleMs has run out. Each request lives in a heap-allocated
 * PendingRequest that two signal handlers and a timer share; the first to end the wait calls
 * finish, which detaches the others.
 */
#include "host/fullscreen.h"

#include <memory>

#include "host/bridge.h"

namespace hmr::host {
namespace {

// A window manager applies the request within a few frames; one that has not
// answered by then will not.
constexpr guint kSettleMs = 1000;
constexpr const char* kEvent = "hmr://fullscreen";

struct PendingRequest {
  GtkWindow* window;
  bool on;
  commands::Responder responder;
  gulong state_handler = 0;
  gulong destroy_handler = 0;
  guint timer = 0;
};

// Answers and frees the request. The handlers and the timer go first, since one of them firing
// later would use the deleted object.
void finish(PendingRequest* pending) {
  g_signal_handler_disconnect(pending->window, pending->state_handler);
  g_signal_handler_disconnect(pending->window, pending->destroy_handler);
  if (pending->timer) g_source_remove(pending->timer);
  pending->responder.resolve(nullptr);
  delete pending;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* pending = static_cast<PendingRequest*>(data);
  const bool now = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  // Other state changes, such as maximising, arrive here too and leave the request waiting.
  if (now == pending->on) finish(pending);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) { finish(static_cast<PendingRequest*>(data)); }

gboolean on_settle_timeout(gpointer data) {
  auto* pending = static_cast<PendingRequest*>(data);
  // This source ends by the return value below; a zero id keeps finish from removing it as well.
  pending->timer = 0;
  finish(pending);
  return G_SOURCE_REMOVE;
}

gboolean on_state_changed(GtkWidget*, GdkEventWindowState* event, gpointer view) {
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    const bool on = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    emit_event(WEBKIT_WEB_VIEW(view), kEvent, on ? "true" : "false");
  }
  return FALSE;
}

}  // namespace

bool window_is_fullscreen(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // A window not yet realised has no GdkWindow and counts as not in full screen.
  return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void request_fullscreen(GtkWindow* window, bool on, commands::Responder responder) {
  if (window_is_fullscreen(window) == on) return responder.resolve(nullptr);
  auto* pending = new PendingRequest{window, on, std::move(responder)};
  // Connected before the request goes out, so that the window's report cannot be missed.
  pending->state_handler =
      g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), pending);
  pending->destroy_handler = g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), pending);
  pending->timer = g_timeout_add(kSettleMs, on_settle_timeout, pending);
  if (on) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
}

void report_fullscreen_changes(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state_changed), view);
}

}  // namespace hmr::host
