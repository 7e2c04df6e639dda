// The origin the page is served from (the "app" scheme of page_scheme.h).
#pragma once

namespace hmr::host {

inline constexpr const char* kAppOrigin = "app://localhost";

}  // namespace hmr::host
