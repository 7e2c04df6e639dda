// The plain page a window shows when its engine keeps ending (a crash loop): what happened and
// the two ways out, as links the host follows itself, so the page needs no script. Pure; any
// thread.
#pragma once

#include <string>
#include <string_view>

namespace hmr::host {

// Where the page is shown (on the page origin, so the navigation lock lets its links through),
// and the links it offers.
inline constexpr const char* kEngineStoppedUri = "app://localhost/engine-stopped";
inline constexpr const char* kStartAfreshUri = "app://localhost/engine-stopped/start-afresh";
inline constexpr const char* kCloseWindowUri = "app://localhost/engine-stopped/close-window";

// The page's HTML in the language `lang` ("de", or English for anything else).
std::string engine_stopped_page(std::string_view lang);

}  // namespace hmr::host
