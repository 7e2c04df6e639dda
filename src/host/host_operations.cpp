/*
 * Looks up a page call by name in a fixed table and runs the matching function, which answers
 * through the call's responder. Functions that need a window find it by the label the call
 * carries, so a page acts on its own window and names no other. Short operations answer before
 * they return. Full screen and memory release hand the responder on, and the dialogs and the
 * opener pass the whole call on. The lookup runs inside a guard that turns an exception into a
 * rejection.
 */
#include "host/host_operations.h"

#include <string_view>

#include "host/color_scheme.h"
#include "host/dialogs.h"
#include "host/engine_memory_release.h"
#include "host/engine_restart.h"
#include "host/fullscreen.h"
#include "host/gtk_host_internal.h"
#include "host/guarded_entrance.h"
#include "host/opener.h"
#include "host/window_factory.h"

namespace hmr::host {
namespace {

// On null the call has already been rejected, so the caller must return without answering again.
GtkWindow* calling_window(GtkHost& host, commands::CommandCall& call) {
  GtkWindow* window = host.window(call.window_label);
  if (!window) call.responder.reject("window not found: " + call.window_label);
  return window;
}

void app_version(GtkHost& host, commands::CommandCall& call) {
  call.responder.resolve(host.context().package.version);
}

void set_title(GtkHost& host, commands::CommandCall& call) {
  auto title = commands::take_arg<std::string>(call, "title");
  // Arguments are checked before the window is looked up, so a call with both wrong gets the
  // argument's error.
  if (!title) return call.responder.reject(title.error());
  GtkWindow* window = calling_window(host, call);
  if (!window) return;
  gtk_window_set_title(window, title->c_str());
  call.responder.resolve(nullptr);
}

void is_fullscreen(GtkHost& host, commands::CommandCall& call) {
  GtkWindow* window = calling_window(host, call);
  if (!window) return;
  call.responder.resolve(window_is_fullscreen(window));
}

void set_fullscreen(GtkHost& host, commands::CommandCall& call) {
  auto on = commands::take_arg<bool>(call, "fullscreen");
  if (!on) return call.responder.reject(on.error());
  GtkWindow* window = calling_window(host, call);
  if (!window) return;
  // The responder moves out with the request, so nothing after this line may answer through
  // `call`.
  request_fullscreen(window, *on, std::move(call.responder));
}

void set_theme(GtkHost&, commands::CommandCall& call) {
  auto theme = commands::take_arg<json>(call, "theme");
  if (!theme) return call.responder.reject(theme.error());
  // Anything but null or the two exact strings stops here: "Dark" and 3 are both rejected. The
  // string conversion below therefore never meets another JSON type.
  if (!theme->is_null() && *theme != "light" && *theme != "dark") {
    return call.responder.reject(
        commands::invalid_args_text(call.name, "theme", "expected \"light\", \"dark\" or null"));
  }
  set_page_theme(theme->is_null() ? "" : theme->get<std::string>());
  call.responder.resolve(nullptr);
}

// What the page shows, kept so that the window can bring it back when its engine ends.
void report_workspace(GtkHost& host, commands::CommandCall& call) {
  EngineRecovery* recovery = engine_recovery_of(host.view(call.window_label));
  if (!recovery) return call.responder.reject("window not found: " + call.window_label);
  // The whole argument object is read as the report, not one named argument. A report that fails
  // to read never reaches `recovery`.
  Result<WorkspaceReport> report = read_workspace_report(call.args);
  if (!report) return call.responder.reject(report.error());
  recovery->take_report(std::move(*report));
  call.responder.resolve(nullptr);
}

// The page let go of its last pictures, or of many: the engine gives back what it kept of them.
void release_memory(GtkHost& host, commands::CommandCall& call) {
  WebKitWebView* view = host.view(call.window_label);
  if (!view) return call.responder.reject("window not found: " + call.window_label);
  release_engine_memory(view, std::move(call.responder));
}

void dialog_open(GtkHost& host, commands::CommandCall& call) {
  if (GtkWindow* window = calling_window(host, call)) open_dialog(window, call);
}

void dialog_ask(GtkHost& host, commands::CommandCall& call) {
  if (GtkWindow* window = calling_window(host, call)) ask_dialog(window, call);
}

void opener_reveal(GtkHost&, commands::CommandCall& call) { reveal_in_file_manager(call); }

// Names are matched exactly, including case, and the first match wins, so a second entry with the
// same name would never run.
constexpr OperationEntry kOperations[] = {
    {"app.version", &app_version},
    {"window.set_title", &set_title},
    {"window.is_fullscreen", &is_fullscreen},
    {"window.set_fullscreen", &set_fullscreen},
    {"window.set_theme", &set_theme},
    {"window.report_workspace", &report_workspace},
    {"window.release_memory", &release_memory},
    {"dialog.open", &dialog_open},
    {"dialog.ask", &dialog_ask},
    {"opener.reveal", &opener_reveal},
};

}  // namespace

void run_host_operation(GtkHost& host, commands::CommandCall& call) {
  run_host_operation_from(kOperations, host, call);
}

void run_host_operation_from(std::span<const OperationEntry> table, GtkHost& host,
                             commands::CommandCall& call) {
  answer_failures(call, [&] {
    for (const OperationEntry& entry : table) {
      if (entry.name == call.name) return entry.run(host, call);
    }
    // Reached only when no entry matched, because a match returns from the lambda.
    call.responder.reject("unknown host operation " + call.name);
  });
}

}  // namespace hmr::host
