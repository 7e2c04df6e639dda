// The web-view host as the rest of the program sees it.
//
// Thread rule: GTK and WebKit are touched only on the main thread. Every
// other thread reaches the host through a HostHandle: `post_to_main_thread`
// and `broadcast_event` may be called from any thread; the window operations
// below run on the main thread only (post a closure to get there).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_text.h"
#include "base/result.h"

namespace hmr::commands {

// A window with one web view, created at run time (the splash window).
struct WindowOptions {
  std::string label;
  std::string page;  // asset path such as "splash.html"
  std::string title;
  int width = 800;
  int height = 600;
  bool centred = false;
  bool resizable = true;
  bool decorated = true;
  bool transparent = false;  // window and web-view background fully transparent
  bool skip_taskbar = false;
  bool always_on_top = false;
  bool splash_hint = false;
  std::string init_script;  // runs in the page before its own scripts
};

// What the program needs of the host. The GTK host implements it; tests use
// a fake.
class HostInterface {
 public:
  virtual ~HostInterface() = default;

  // Any thread. False when the event loop has ended (the closure is dropped).
  virtual bool post_to_main_thread(std::function<void()> fn) = 0;
  // Any thread. Sends a named event with a JSON payload to every web view, in
  // order. A failed send is ignored.
  virtual void broadcast_event(std::string name, json payload) = 0;

  // Main thread only. Each reports failure as an error value.
  virtual bool has_window(std::string_view label) = 0;
  virtual Result<bool> is_visible(std::string_view label) = 0;
  virtual Status show(std::string_view label) = 0;
  virtual Status focus(std::string_view label) = 0;
  virtual Status unminimise(std::string_view label) = 0;
  virtual Status close(std::string_view label) = 0;
  virtual Status create_window(const WindowOptions& options) = 0;
};

// Cheap to copy; usable from any thread. Keeps the host alive.
class HostHandle {
 public:
  HostHandle() = default;
  explicit HostHandle(std::shared_ptr<HostInterface> host) : host_(std::move(host)) {}

  bool post_to_main_thread(std::function<void()> fn) const {
    return host_ && host_->post_to_main_thread(std::move(fn));
  }
  void broadcast_event(std::string name, json payload) const {
    if (host_) host_->broadcast_event(std::move(name), std::move(payload));
  }
  // Main thread only.
  HostInterface* operator->() const { return host_.get(); }
  explicit operator bool() const { return static_cast<bool>(host_); }

 private:
  std::shared_ptr<HostInterface> host_;
};

}  // namespace hmr::commands
