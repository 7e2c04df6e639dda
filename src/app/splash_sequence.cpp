/*
 * Times the change from splash to main window. `setup_app` stamps the start, may open the splash
 * and arms the fallback; `schedule_show_main` arms a second wait of at most 1.6 s. Both end in
 * `show_main_close_splash`, which looks at the windows' present state, so the two may arrive in
 * either order.
 */
#include "app/splash_sequence.h"

#include <atomic>
#include <thread>

#include "identity.h"

namespace hmr::app {
namespace {

// Written once by setup_app before the loop delivers any command.
std::atomic<bool> start_set{false};
// Holds a real time only once `start_set` is true, which is why the flag is stored after it.
SteadyTime start_instant;

std::optional<SteadyTime> START_INSTANT() {
  if (!start_set.load()) return std::nullopt;
  return start_instant;
}

void post_after(commands::HostHandle host, std::chrono::nanoseconds delay) {
  try {
    // The detached thread outlives this call, so it holds its own copy of `host`. It only sleeps;
    // the window work is posted back to the main thread.
    std::thread([host, delay] {
      std::this_thread::sleep_for(delay);
      host.post_to_main_thread([host] { show_main_close_splash(host); });
    }).detach();
  } catch (const std::system_error&) {
    // No thread: show at once rather than never.
    show_main_close_splash(host);
  }
}

}  // namespace

std::string splash_init_script(const json& settings) {
  std::string lang = "en";
  if (settings.is_object()) {
    if (auto it = settings.find("lang"); it != settings.end() && it->is_string()) {
      lang = it->get<std::string>();
    }
  }
  // Dumping as JSON quotes and escapes the text, so a quotation mark in `lang` cannot break the
  // script.
  return "window.__HMR_LANG = " + base::dump_compact(json(lang)) + ";";
}

std::chrono::nanoseconds splash_delay(bool splash_exists, std::optional<SteadyTime> start,
                                      SteadyTime now) {
  if (!splash_exists || !start) return std::chrono::nanoseconds(0);
  auto elapsed = now - *start;
  if (elapsed >= SPLASH_MIN_DURATION) return std::chrono::nanoseconds(0);
  // Ready 400 ms after the start leaves 1200 ms to wait; ready after 2 s leaves none.
  return SPLASH_MIN_DURATION - elapsed;
}

void setup_app(commands::HostHandle host, const json& settings, bool show_splash) {
  start_instant = std::chrono::steady_clock::now();
  start_set.store(true);
  if (show_splash) {
    commands::WindowOptions splash;
    splash.label = "splash";
    splash.page = "splash.html";
    splash.title = PRODUCT_TITLE;
    splash.width = 520;
    splash.height = 380;
    splash.centred = true;
    splash.resizable = false;
    splash.decorated = false;
    splash.transparent = true;
    splash.skip_taskbar = true;
    splash.always_on_top = true;
    splash.splash_hint = true;
    splash.init_script = splash_init_script(settings);
    (void)host->create_window(splash);  // without a splash the sequence goes on
  }
  // Armed with or without a splash, so "main" still appears when the page never reports ready.
  post_after(host, SPLASH_FALLBACK_DELAY);
}

void schedule_show_main(commands::HostHandle host) {
  auto delay = splash_delay(host->has_window("splash"), START_INSTANT(),
                            std::chrono::steady_clock::now());
  post_after(host, delay);
}

void show_main_close_splash(commands::HostHandle host) {
  if (host->has_window("main")) {
    Result<bool> visible = host->is_visible("main");
    // A window already visible is not focused again, so the later timer does not pull focus back;
    // a failed query leaves it alone too.
    if (visible && !*visible) {
      (void)host->show("main");
      (void)host->focus("main");
    }
  }
  if (host->has_window("splash")) (void)host->close("splash");
}

}  // namespace hmr::app
