/*
 * Runs the application from builder options to process exit. AppBuilder collects the handlers and
 * moves them into one GtkHost; GtkHost::run opens the display, registers the application and
 * enters the GLib loop, where the first command line calls start and later launches reach the
 * second-instance handler. windows_ maps labels to live windows and views: register_window adds an
 * entry, the window's destroy signal removes it, and the operations that take a label look it up.
 * Other threads reach the main thread through post_to_main_thread. run ends in _exit, so whatever
 * must be kept is written before that call.
 */
#include "host/gtk_host.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "base/paths.h"
#include "host/automation.h"
#include "host/bridge.h"
#include "host/color_scheme.h"
#include "host/engine_memory_release.h"
#include "host/gtk_host_internal.h"
#include "host/guarded_entrance.h"
#include "host/launch_hand_over.h"
#include "host/page_scheme.h"
#include "host/startup_trace.h"
#include "host/window_factory.h"
#include "host/window_geometry.h"
#include "host/window_icon.h"

namespace hmr::host {

// The slash after the origin is required: without that test a longer host name that merely begins
// with the origin's text would pass. The bare origin gives false as well, because uri[n] is then
// the terminating zero.
bool is_app_origin_uri(const char* uri) {
  if (uri == nullptr) return false;
  size_t n = std::strlen(kAppOrigin);
  return std::strncmp(uri, kAppOrigin, n) == 0 && uri[n] == '/';
}

// ---- builder ------------------------------------------------------------------

AppBuilder& AppBuilder::single_instance(SecondInstanceHandler handler) {
  options_->single_instance = true;
  options_->on_second_instance = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::window_state(std::string folder, std::string file_name,
                                     std::vector<std::string> excluded_labels) {
  options_->state_folder = std::move(folder);
  options_->state_file = std::move(file_name);
  options_->state_excluded = std::move(excluded_labels);
  return *this;
}
AppBuilder& AppBuilder::setup(SetupHook hook) {
  options_->setup = std::move(hook);
  return *this;
}
AppBuilder& AppBuilder::commands(CommandHandler handler) {
  options_->commands = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::automation(bool allowed) {
  options_->automation = allowed;
  return *this;
}

AppBuilder& AppBuilder::gl_renderer(GlRenderer renderer) {
  options_->gl_renderer = renderer;
  return *this;
}

AppBuilder& AppBuilder::on_exit(std::function<void()> hook) {
  options_->on_exit = std::move(hook);
  return *this;
}

// The host has to be owned by a shared_ptr, because weak_from_this gives its closures and posted
// work a usable pointer only then.
void AppBuilder::run(AppContext context, int argc, char** argv) {
  // Leaked on purpose: detached threads may hold handles until _exit.
  auto* host = new std::shared_ptr<GtkHost>(
      std::make_shared<GtkHost>(std::move(context), std::move(*options_)));
  (*host)->run(argc, argv);
}

AppBuilder& AppBuilder::on_start(StartHook hook) {
  options_->on_start = std::move(hook);
  return *this;
}

// ---- host -----------------------------------------------------------------------

GtkHost::GtkHost(AppContext context, AppBuilder::Options options)
    : context_(std::move(context)), options_(std::move(options)) {}

// Callable from any thread. False means the loop has ended and `fn` was dropped without running;
// true means it is queued, not that it has run.
bool GtkHost::post_to_main_thread(std::function<void()> fn) {
  if (!loop_alive_.load()) return false;
  auto* boxed = new std::function<void()>(std::move(fn));
  // An idle source per post keeps posts in FIFO order, also from the main
  // thread itself (g_main_context_invoke would run those at once).
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        run_guarded("posted work", [data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

void GtkHost::broadcast_event(std::string name, json payload) {
  // Serialised once on the calling thread; windows_ is touched only inside the posted function,
  // since it belongs to the main thread. After the loop has ended the event is silently dropped.
  std::string text = base::dump_compact(payload);
  std::weak_ptr<GtkHost> weak = weak_from_this();
  post_to_main_thread([weak, name = std::move(name), text = std::move(text)] {
    auto self = weak.lock();
    if (!self) return;
    for (auto& [label, entry] : self->windows_) {
      emit_event(entry.view, name, text);
    }
  });
}

GtkWindow* GtkHost::window(std::string_view label) {
  for (auto& [l, entry] : windows_) {
    if (l == label) return entry.window;
  }
  return nullptr;
}

WebKitWebView* GtkHost::view(std::string_view label) {
  for (auto& [l, entry] : windows_) {
    if (l == label) return entry.view;
  }
  return nullptr;
}

// An empty result means the view belongs to no registered window; the engine watcher uses that to
// skip work for a window that has gone.
std::string GtkHost::label_of(WebKitWebView* view) {
  for (auto& [l, entry] : windows_) {
    if (entry.view == view) return l;
  }
  return {};
}

// Grants add up: several entries may name the same label, so the search goes on after one that
// lacks the operation. A label with no grant is allowed nothing.
bool GtkHost::allows(std::string_view label, std::string_view operation) const {
  for (const WindowGrant& grant : context_.grants) {
    if (grant.label != label) continue;
    for (const std::string& op : grant.operations) {
      if (op == operation) return true;
    }
  }
  return false;
}

bool GtkHost::has_window(std::string_view label) { return window(label) != nullptr; }

static Error no_window(std::string_view label) {
  return Error{"window not found: " + std::string(label)};
}

Result<bool> GtkHost::is_visible(std::string_view label) {
  GtkWindow* w = window(label);
  if (!w) return no_window(label);
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)));
}

Status GtkHost::show(std::string_view label) {
  GtkWindow* w = window(label);
  if (!w) return no_window(label);
  trace_startup("show " + std::string(label));
  gtk_widget_show(GTK_WIDGET(w));
  return ok_status();
}

Status GtkHost::focus(std::string_view label) {
  GtkWindow* w = window(label);
  if (!w) return no_window(label);
  gtk_window_present_with_time(w, GDK_CURRENT_TIME);
  return ok_status();
}

Status GtkHost::unminimise(std::string_view label) {
  GtkWindow* w = window(label);
  if (!w) return no_window(label);
  gtk_window_deiconify(w);
  return ok_status();
}

Status GtkHost::close(std::string_view label) {
  GtkWindow* w = window(label);
  if (!w) return no_window(label);
  // Only asks for the close, as the title bar's button does: success does not mean the window is
  // gone, and its entry stays in windows_ until the destroy signal.
  gtk_window_close(w);
  return ok_status();
}

Status GtkHost::create_window(const commands::WindowOptions& options) {
  // Labels must be unique: lookups stop at the first match, and the destroy handler erases by
  // label, which would take both entries of a pair.
  if (has_window(options.label)) return Error{"a window labelled " + options.label + " exists"};
  Status built = build_window(*this, options);
  trace_startup("window " + options.label + " made");
  return built;
}

// Adds the window to the lookup list and to the GtkApplication, which keeps the loop running while
// it has windows. The destroy handler drops the entry, so that window and view return null instead
// of a dead pointer. Its closure holds the host weakly and is freed when the signal is
// disconnected.
void GtkHost::register_window(const std::string& label, GtkWindow* window,
                              WebKitWebView* view) {
  windows_.push_back({label, Entry{window, view}});
  gtk_application_add_window(app_, window);
  struct Closure {
    std::weak_ptr<GtkHost> host;
    std::string label;
  };
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* closure = static_cast<Closure*>(data);
        if (auto self = closure->host.lock()) {
          std::erase_if(self->windows_,
                        [&](const auto& item) { return item.first == closure->label; });
        }
      }),
      new Closure{weak_from_this(), label},
      [](gpointer data, GClosure*) { delete static_cast<Closure*>(data); },
      GConnectFlags{});
}

// Calls build_window directly, because create_window does not pass on a WindowConfig. The size is
// set ahead of start_script, so that script can read it; without a size the page gets
// "window.__HMR_FIRST_WINDOW_SIZE = null;". A failure here ends the process with 101.
void GtkHost::create_main_window(std::optional<Size> first_size, const std::string& start_script) {
  const WindowConfig& config = context_.main_window;
  commands::WindowOptions window;
  window.label = config.label;
  window.page = config.page;
  window.title = config.title;
  window.width = config.width;
  window.height = config.height;
  // Until the window first shows, the page has no size of its own.
  json size = first_size ? json{{"width", first_size->width}, {"height", first_size->height}}
                         : json(nullptr);
  window.init_script =
      "window.__HMR_FIRST_WINDOW_SIZE = " + base::dump_compact(size) + ";" + start_script;
  Status built = build_window(*this, window, &config);
  if (!built) {
    std::fprintf(stderr, "unable to run the application: %s\n", built.error().c_str());
    _exit(101);
  }
}

// Runs once, from the first local command line. The order matters: saved states are loaded before
// first_inner_size is given them, the size is known before on_start, and the web context has its
// scheme and extension folder before the main window requests the page. The setup hook comes last,
// when the main window can be looked up.
void GtkHost::start() {
  trace_startup("single instance registered");
  started_ = true;
  if (!options_.state_folder.empty()) {
    window_states_ = std::make_unique<WindowStateStore>(
        base::join_path(options_.state_folder, options_.state_file), options_.state_excluded);
    window_states_->load();
  }
  trace_startup("window states read");
  const WindowConfig& main = context_.main_window;
  std::optional<Size> main_size = first_inner_size(
      window_states_.get(), main.label, {main.width, main.height}, {main.min_width, main.min_height});
  std::string start_script;
  if (options_.on_start) start_script = options_.on_start(main_size);
  set_default_window_icon();
  trace_startup("icon set");
  follow_desktop_color_scheme();
  trace_startup("colour scheme followed");
  web_context_ = webkit_web_context_new_ephemeral();
  // One page that shows large pictures: the engine need not keep resources
  // for other pages or for going back.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_web_extensions_directory(web_context_, engine_extension_folder().c_str());
  register_page_scheme(web_context_, context_.assets);
  if (options_.automation) enable_automation(*this);
  trace_startup("web context made");
  create_main_window(main_size, start_script);
  trace_startup("main window made, page requested");
  trace_view_startup(window(context_.main_window.label), view(context_.main_window.label));
  if (options_.setup) options_.setup(handle());
  trace_startup("setup done");
}

// A local command line is this process's own launch; a remote one was handed over by a later
// launch, and its arguments and working directory go to the handler. started_ keeps start from
// running twice.
void GtkHost::on_command_line(GApplicationCommandLine* command_line) {
  if (!g_application_command_line_get_is_remote(command_line)) {
    if (!started_) start();
    return;
  }
  std::vector<std::string> args = handed_over_arguments(command_line);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  if (options_.on_second_instance) {
    options_.on_second_instance(handle(), std::move(args), cwd ? cwd : "");
  }
}

void GtkHost::run(int argc, char** argv) {
  // X11 only: placement, keep-above and skip-taskbar need it (XWayland works).
  gdk_set_allowed_backends("x11");
  // Desktops match windows to the desktop entry by this name.
  g_set_prgname(context_.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "unable to run the application: cannot open the display\n");
    _exit(101);
  }
  // GTK's initialisation takes the locale from the environment, so this has to come after it: with
  // a German LC_NUMERIC, printf would write 1.5 as 1,5.
  setlocale(LC_NUMERIC, "C");
  trace_startup("gtk ready");

  GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  if (!options_.single_instance) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  app_ = new_handing_over_application(context_.identifier, flags,
                                      std::vector<std::string>(argv, argv + argc));
  if (app_ == nullptr) {
    std::fprintf(stderr, "unable to run the application: invalid application identifier\n");
    _exit(101);
  }
  g_signal_connect(app_, "command-line",
                   G_CALLBACK(+[](GApplication*, GApplicationCommandLine* line, gpointer self) {
                     run_guarded("command line",
                                 [&] { static_cast<GtkHost*>(self)->on_command_line(line); });
                     return 0;
                   }),
                   this);
  // Registering finds out whether an instance runs; a later launch waits for
  // it only until the deadline, the hand-over included.
  std::optional<HandOverDeadline> deadline;
  if (options_.single_instance) {
    deadline.emplace(kHandOverTimeout);
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
      std::fprintf(stderr, "unable to run the application: %s\n", error->message);
      std::fflush(stderr);
      _exit(101);
    }
    // The running instance needs no deadline. A remote one keeps it through g_application_run,
    // where the hand-over takes place, until the reset after the loop.
    if (!g_application_get_is_remote(G_APPLICATION(app_))) deadline.reset();
  }
  // A termination signal ends the loop as the last window's close does, so
  // that the exit below runs for it too.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal_number,
        +[](gpointer app) -> gboolean {
          g_application_quit(G_APPLICATION(app));
          // Kept installed, so that a repeated signal does not fall back to the default action of
          // killing the process.
          return G_SOURCE_CONTINUE;
        },
        app_);
  }
  // GLib sees the program path alone; the program reads its own arguments.
  char* program_only[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  int status = g_application_run(G_APPLICATION(app_), argc > 0 ? 1 : 0, program_only);
  deadline.reset();
  // From here on post_to_main_thread refuses work, as no loop is left to run it. The exit hook,
  // the saving of window states and the flush all have to come before _exit, which runs no
  // destructors and flushes no streams.
  loop_alive_.store(false);
  if (options_.on_exit) options_.on_exit();
  if (window_states_) (void)window_states_->save();
  std::fflush(nullptr);
  // Detached worker threads may still run: never let them meet static
  // destructors.
  _exit(status);
}

}  // namespace hmr::host
