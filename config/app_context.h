// The application configuration the program runs under.
#pragma once

#include <span>
#include <vector>

#include "host/app_context.h"

namespace hmr {

// Builds the context: identity, window "main", embedded page assets and the
// rights granted to the page. Called once, at start-up.
host::AppContext build_generated_context(std::span<const host::PageAsset> assets);

// The host operations each window label may call.
std::vector<host::WindowGrant> page_grants();

}  // namespace hmr
