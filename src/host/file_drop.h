// Files dropped on a web view. WebKit never gives the page file paths, so
// the host reads them from GTK's drag signals and sends the page the event
// "hmr://drag-drop": {type: "enter", paths: []}, {type: "over"},
// {type: "leave"} and {type: "drop", paths}. Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace hmr::host {

void attach_file_drop(WebKitWebView* view);

// Local paths of a text/uri-list selection; other URIs are left out.
std::vector<std::string> paths_from_uris(char** uris);

}  // namespace hmr::host
