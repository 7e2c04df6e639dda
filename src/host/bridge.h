// The page bridge: program commands ("hmr") and host operations ("hmrhost")
// from the page, events to the page. Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace hmr::host {

class GtkHost;

// Connects both message handlers of `view` (whose content manager is
// `manager`). Every message is checked: it must come from `view` while the
// view shows the page origin, and be an object naming its command.
void attach_bridge(GtkHost& host, WebKitWebView* view, WebKitUserContentManager* manager);

// Calls the page's event entry with `name` and the JSON text, passed as
// arguments (never as script source).
void emit_event(WebKitWebView* view, const std::string& name, const std::string& payload_json);

}  // namespace hmr::host
