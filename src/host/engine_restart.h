// The window survives its engine: when a view's web process ends (a crash, the memory limit, an
// end by API), the view loads its page again and hands it what it showed, or, in a crash loop,
// shows the plain page with the way out (src/host/engine_recovery.h holds the rules). Main
// thread.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/engine_recovery.h"

namespace hmr::host {

class GtkHost;

// Watches `view`, which shows `page_uri` with the init script `init_script`. The recovery state
// lives as long as the view.
void watch_engine(GtkHost& host, WebKitWebView* view, std::string page_uri,
                  std::string init_script);

// The recovery state of a watched view, null for any other.
EngineRecovery* engine_recovery_of(WebKitWebView* view);

// Follows a link of the plain page: true when `uri` is one of them and the view shows that page
// (the caller then ignores the navigation); false for every other navigation.
bool follow_engine_stopped_link(WebKitWebView* view, const char* uri) noexcept;

}  // namespace hmr::host
