// The splash window and the moment "main" is shown: after the page's
// `app_ready`, never earlier than 1.6 s after START_INSTANT while the splash
// is up, or by the 5 s fallback, whichever comes first.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/json_text.h"
#include "commands/host_handle.h"

namespace hmr::app {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::nanoseconds SPLASH_MIN_DURATION = std::chrono::milliseconds(1600);
inline constexpr std::chrono::nanoseconds SPLASH_FALLBACK_DELAY = std::chrono::seconds(5);

// The splash window's init script: "window.__HMR_LANG = <lang as JSON>;",
// where lang is the settings' `lang` when it is a string, else "en".
std::string splash_init_script(const json& settings);

// How long `app_ready` waits before showing "main" (saturating at 0).
std::chrono::nanoseconds splash_delay(bool splash_exists, std::optional<SteadyTime> start,
                                      SteadyTime now);

// The setup hook: sets START_INSTANT, creates the splash when wanted, starts
// the fallback. Main thread.
void setup_app(commands::HostHandle host, const json& settings, bool show_splash);

// The `app_ready` timing: starts one delay thread. Main thread.
void schedule_show_main(commands::HostHandle host);

// Shows and focuses "main" unless it is visible, then closes "splash".
// Harmless to run any number of times. Main thread.
void show_main_close_splash(commands::HostHandle host);

}  // namespace hmr::app
