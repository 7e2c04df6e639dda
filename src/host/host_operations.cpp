#include "host/host_operations.h"

#include <string_view>

#include "host/gtk_host_internal.h"
#include "host/window_factory.h"

namespace hmr::host {
namespace {

using Operation = void (*)(GtkHost& host, CommandCall& call);

GtkWindow* calling_window(GtkHost& host, CommandCall& call) {
  GtkWindow* window = host.window(call.window_label);
  if (!window) call.responder.reject("window not found: " + call.window_label);
  return window;
}

void app_version(GtkHost& host, CommandCall& call) {
  call.responder.resolve(host.context().package.version);
}

void app_name(GtkHost& host, CommandCall& call) {
  call.responder.resolve(host.context().package.name);
}

void set_title(GtkHost& host, CommandCall& call) {
  auto title = take_arg<std::string>(call, "title");
  if (!title) return call.responder.reject(title.error());
  GtkWindow* window = calling_window(host, call);
  if (!window) return;
  gtk_window_set_title(window, title->c_str());
  call.responder.resolve(nullptr);
}

void is_fullscreen(GtkHost& host, CommandCall& call) {
  GtkWindow* window = calling_window(host, call);
  if (!window) return;
  call.responder.resolve(window_is_fullscreen(window));
}

void set_fullscreen(GtkHost& host, CommandCall& call) {
  auto on = take_arg<bool>(call, "fullscreen");
  if (!on) return call.responder.reject(on.error());
  GtkWindow* window = calling_window(host, call);
  if (!window) return;
  if (*on) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
  call.responder.resolve(nullptr);
}

void set_theme(GtkHost& host, CommandCall& call) {
  auto theme = take_arg<json>(call, "theme");
  if (!theme) return call.responder.reject(theme.error());
  if (!theme->is_null() && *theme != "light" && *theme != "dark") {
    return call.responder.reject(
        invalid_args_text(call.name, "theme", "expected \"light\", \"dark\" or null"));
  }
  GtkWindow* window = calling_window(host, call);
  if (!window) return;
  set_window_theme(window, theme->is_null() ? "" : theme->get<std::string>());
  call.responder.resolve(nullptr);
}

struct Entry {
  std::string_view name;
  Operation run;
};

constexpr Entry kOperations[] = {
    {"app.version", &app_version},
    {"app.name", &app_name},
    {"window.set_title", &set_title},
    {"window.is_fullscreen", &is_fullscreen},
    {"window.set_fullscreen", &set_fullscreen},
    {"window.set_theme", &set_theme},
};

}  // namespace

void run_host_operation(GtkHost& host, CommandCall& call) {
  for (const Entry& entry : kOperations) {
    if (entry.name == call.name) return entry.run(host, call);
  }
  call.responder.reject("unknown host operation " + call.name);
}

}  // namespace hmr::host
