// Has a window's web process give back the memory the engine keeps for
// pictures the page has let go of: their decoded pixels, caches, compiled
// script and heap pages stay until the engine feels memory pressure, which
// a viewer on a roomy machine may never do. The page says when (it knows
// what it let go of); the release itself is done by the program's
// extension in the web process (engine_extension/).
//
// Usage (main thread):
//   release_engine_memory(view, std::move(call.responder));
//   // answers true once the engine released, false where it offers no means
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "commands/command_call.h"

namespace hmr::host {

void release_engine_memory(WebKitWebView* view, commands::Responder responder);

// The folder the engine loads the program's extension from: beside the
// program (the build folder), else where it is installed.
std::string engine_extension_folder();

}  // namespace hmr::host
