// The web-view application host on GTK 3 and WebKitGTK 4.1: the builder the
// program registers its handlers with, and the event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_call.h"
#include "commands/host_handle.h"
#include "host/app_context.h"
#include "host/render_policy.h"
#include "host/window_state.h"

namespace hmr::host {

// Handles a page command: true when the call is taken (it is then answered
// exactly once), false when the name is unknown. Main thread.
using CommandHandler = std::function<bool(commands::CommandCall& call)>;
// Runs once on the main thread when the loop is ready and "main" exists.
using SetupHook = std::function<void(commands::HostHandle host)>;
// A later launch's arguments (program path first) and working directory.
// Main thread, in arrival order.
using SecondInstanceHandler =
    std::function<void(commands::HostHandle host, std::vector<std::string> args, std::string cwd)>;

// A host operation the page may call by name ("window.set_title"), if the
// calling window's grant lists it. Main thread.
using HostOperation = std::function<void(commands::CommandCall& call)>;

class AppBuilder {
 public:
  // Without this the process is an independent instance.
  AppBuilder& single_instance(SecondInstanceHandler handler);
  // ".window-state.json" in `folder`, for every window but the excluded labels.
  AppBuilder& window_state(std::string folder, std::string file_name,
                           std::vector<std::string> excluded_labels);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& commands(CommandHandler handler);
  // Allows WebDriver sessions; only for a process started for automation.
  AppBuilder& automation(bool allowed);
  // The GL renderer the machine has, as detected once at start-up; the
  // engine draws by it (default: hardware).
  AppBuilder& gl_renderer(GlRenderer renderer);
  // Runs on the main thread once the event loop has ended, before the process
  // leaves: after the last window has closed, or on SIGTERM, SIGINT or SIGHUP.
  AppBuilder& on_exit(std::function<void()> hook);
  // Runs on the main thread once this process is the running instance and
  // the display is open, before any window is made; not in a launch that
  // hands its arguments over. It is given the inner size, in logical pixels,
  // the main window first shows at: none when it opens maximised or full
  // screen. What it returns is script the main page runs before its own (the
  // media base URL, for instance).
  using StartHook = std::function<std::string(std::optional<Size> main_window_size)>;
  AppBuilder& on_start(StartHook hook);

  // Runs the event loop with `context` and the process arguments. Never
  // returns: the process ends with 0 when the last window has closed or a
  // termination signal asked it to end, or with 101 when the application
  // cannot be started.
  [[noreturn]] void run(AppContext context, int argc, char** argv);

  struct Options;

 private:
  std::shared_ptr<Options> options_ = std::make_shared<Options>();
};

struct AppBuilder::Options {
  SecondInstanceHandler on_second_instance;
  bool single_instance = false;
  std::string state_folder, state_file;
  std::vector<std::string> state_excluded;
  SetupHook setup;
  CommandHandler commands;
  bool automation = false;
  GlRenderer gl_renderer = GlRenderer::hardware;
  std::function<void()> on_exit;
  StartHook on_start;
};

}  // namespace hmr::host
