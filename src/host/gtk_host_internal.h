// Inside the GTK host: the object behind every HostHandle. Everything here is
// main-thread only except post_to_main_thread and broadcast_event.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/gtk_host.h"
#include "host/page_origin.h"
#include "host/render_policy.h"
#include "host/window_state.h"

namespace hmr::host {

// True for a URI on the page origin ("app://localhost/…").
bool is_app_origin_uri(const char* uri);

class GtkHost final : public commands::HostInterface, public std::enable_shared_from_this<GtkHost> {
 public:
  GtkHost(AppContext context, AppBuilder::Options options);

  // HostInterface
  bool post_to_main_thread(std::function<void()> fn) override;
  void broadcast_event(std::string name, json payload) override;
  bool has_window(std::string_view label) override;
  Result<bool> is_visible(std::string_view label) override;
  Status show(std::string_view label) override;
  Status focus(std::string_view label) override;
  Status unminimise(std::string_view label) override;
  Status close(std::string_view label) override;
  Status create_window(const commands::WindowOptions& options) override;

  [[noreturn]] void run(int argc, char** argv);

  // Used by the bridge and the window factory.
  commands::HostHandle handle() { return commands::HostHandle(shared_from_this()); }
  const AppContext& context() const { return context_; }
  const AppBuilder::Options& options() const { return options_; }
  WebKitWebContext* web_context() const { return web_context_; }
  GlRenderer gl_renderer() const { return options_.gl_renderer; }
  GtkWindow* window(std::string_view label);
  WebKitWebView* view(std::string_view label);
  // The label of the window that holds `view`, or "" when it is not ours.
  std::string label_of(WebKitWebView* view);
  bool allows(std::string_view label, std::string_view operation) const;
  void register_window(const std::string& label, GtkWindow* window, WebKitWebView* view);
  // The geometry store, or null when no folder was configured.
  WindowStateStore* window_states() { return window_states_.get(); }

 private:
  struct Entry {
    GtkWindow* window;
    WebKitWebView* view;
  };
  void on_command_line(GApplicationCommandLine* command_line);
  void start();
  void create_main_window(std::optional<Size> first_size, const std::string& start_script);

  AppContext context_;
  AppBuilder::Options options_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::pair<std::string, Entry>> windows_;  // creation order
  std::unique_ptr<WindowStateStore> window_states_;
  bool started_ = false;
  std::atomic<bool> loop_alive_{true};
};

}  // namespace hmr::host
