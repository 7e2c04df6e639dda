#include "host/engine_restart.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "host/engine_stopped_page.h"
#include "host/gtk_host_internal.h"
#include "host/guarded_entrance.h"

namespace hmr::host {
namespace {

constexpr const char* kWatchKey = "hmr-engine-watch";

struct EngineWatch {
  std::weak_ptr<GtkHost> host;
  std::string page_uri;
  std::string init_script;
  EngineRecovery recovery;
  // The plain page is up: a further end leaves the window as it is, so that an engine that
  // cannot start at all does not make the window load pages in a loop.
  bool stopped_page_shown = false;
};

EngineWatch* watch_of(WebKitWebView* view) {
  return view ? static_cast<EngineWatch*>(g_object_get_data(G_OBJECT(view), kWatchKey)) : nullptr;
}

// The scripts every load of the view runs first, in place of the ones before: the engine keeps
// user scripts across loads and hands them to each new web process.
void set_init_script(WebKitWebView* view, const std::string& source) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_remove_all_scripts(manager);
  if (source.empty()) return;
  const char* allow[] = {"app://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The page again, given the recovery state as window.__HMR_RESTORE (JSON is script).
void load_page_restoring(WebKitWebView* view, EngineWatch& watch) {
  set_init_script(view, watch.init_script + "window.__HMR_RESTORE = " +
                            base::dump_compact(watch.recovery.restore_state()) + ";");
  webkit_web_view_load_uri(view, watch.page_uri.c_str());
}

void show_stopped_page(WebKitWebView* view, EngineWatch& watch) {
  watch.stopped_page_shown = true;
  // Nothing of ours runs in it; starting afresh puts the script back.
  set_init_script(view, "");
  std::string html = engine_stopped_page(watch.recovery.lang());
  webkit_web_view_load_html(view, html.c_str(), kEngineStoppedUri);
}

// Runs `step` on the view from the main loop, not inside the engine's signal or policy
// decision that asked for it; nothing when the window has gone meanwhile.
template <class Step>
void later(EngineWatch& watch, WebKitWebView* view, Step step) {
  auto host = watch.host.lock();
  if (!host) return;
  std::shared_ptr<WebKitWebView> held(WEBKIT_WEB_VIEW(g_object_ref(view)),
                                      [](WebKitWebView* v) { g_object_unref(v); });
  host->post_to_main_thread([weak = watch.host, held, step] {
    auto alive = weak.lock();
    EngineWatch* current = watch_of(held.get());
    if (alive && current && !alive->label_of(held.get()).empty()) step(held.get(), *current);
  });
}

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
  }
  return "ended";
}

void web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                       EngineWatch* watch) {
  if (gtk_widget_in_destruction(GTK_WIDGET(view))) return;
  if (watch->stopped_page_shown) {
    std::fprintf(stderr, "the display's web process %s again; the window stays as it is\n",
                 reason_text(reason));
    return;
  }
  EngineRecovery::Next next = watch->recovery.web_process_ended(EngineClock::now());
  bool restore = next == EngineRecovery::Next::restore;
  std::fprintf(stderr, "the display's web process %s; %s\n", reason_text(reason),
               restore ? "restarting the page" : "too many times in a row, not restarting it");
  if (restore) {
    later(*watch, view, [](WebKitWebView* v, EngineWatch& w) { load_page_restoring(v, w); });
  } else {
    later(*watch, view, [](WebKitWebView* v, EngineWatch& w) { show_stopped_page(v, w); });
  }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  run_guarded("the engine's end",
              [&] { web_process_ended(view, reason, static_cast<EngineWatch*>(data)); });
}

bool follow_link(WebKitWebView* view, EngineWatch* watch, const char* uri) {
  if (!watch || !watch->stopped_page_shown || uri == nullptr) return false;
  if (std::strcmp(uri, kStartAfreshUri) == 0) {
    later(*watch, view, [](WebKitWebView* v, EngineWatch& w) {
      if (!w.stopped_page_shown) return;  // a second click while the page loads
      w.stopped_page_shown = false;
      w.recovery.start_afresh();
      load_page_restoring(v, w);
    });
    return true;
  }
  if (std::strcmp(uri, kCloseWindowUri) == 0) {
    later(*watch, view, [](WebKitWebView* v, EngineWatch&) {
      GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(v));
      if (GTK_IS_WINDOW(toplevel)) gtk_window_close(GTK_WINDOW(toplevel));
    });
    return true;
  }
  return false;
}

}  // namespace

void watch_engine(GtkHost& host, WebKitWebView* view, std::string page_uri,
                  std::string init_script) {
  auto* watch = new EngineWatch{host.weak_from_this(), std::move(page_uri), std::move(init_script),
                                {}, false};
  set_init_script(view, watch->init_script);
  g_object_set_data_full(G_OBJECT(view), kWatchKey, watch,
                         [](gpointer p) { delete static_cast<EngineWatch*>(p); });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), watch);
}

EngineRecovery* engine_recovery_of(WebKitWebView* view) {
  EngineWatch* watch = watch_of(view);
  return watch ? &watch->recovery : nullptr;
}

bool follow_engine_stopped_link(WebKitWebView* view, const char* uri) noexcept {
  // Called from the engine's policy decision: nothing may unwind into it.
  return run_guarded("a link of the plain page", false,
                     [&] { return follow_link(view, watch_of(view), uri); });
}

}  // namespace hmr::host
