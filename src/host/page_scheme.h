// The page origin app://localhost/, served from the embedded assets.
#pragma once

#include <webkit2/webkit2.h>

#include <span>

#include "host/page_assets.h"

namespace hmr::host {

// Registers "app" on `context` (secure, CORS-enabled). Requests are answered
// on the main thread, where WebKit calls the handler.
void register_page_scheme(WebKitWebContext* context, std::span<const PageAsset> assets);

}  // namespace hmr::host
