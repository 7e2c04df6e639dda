// A HostInterface for tests: windows are records, events are collected, and
// posted closures run when the test drains them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "commands/host_handle.h"

namespace hmr::testing {

class FakeHost : public commands::HostInterface {
 public:
  struct Window {
    bool visible = false;
    bool fail_visibility = false;
    std::vector<std::string> calls;  // "show", "focus", "unminimise"
  };

  bool post_to_main_thread(std::function<void()> fn) override {
    std::lock_guard guard(mutex);
    posted.push_back(std::move(fn));
    return true;
  }
  void broadcast_event(std::string name, json payload) override {
    std::lock_guard guard(mutex);
    events.emplace_back(std::move(name), std::move(payload));
  }
  bool has_window(std::string_view label) override { return windows.count(std::string(label)); }
  Result<bool> is_visible(std::string_view label) override {
    auto& w = windows.at(std::string(label));
    if (w.fail_visibility) return Error{"query failed"};
    return w.visible;
  }
  Status show(std::string_view label) override {
    auto& w = windows.at(std::string(label));
    w.calls.push_back("show");
    w.visible = true;
    return ok_status();
  }
  Status focus(std::string_view label) override {
    windows.at(std::string(label)).calls.push_back("focus");
    return ok_status();
  }
  Status unminimise(std::string_view label) override {
    windows.at(std::string(label)).calls.push_back("unminimise");
    return ok_status();
  }
  Status close(std::string_view label) override {
    windows.erase(std::string(label));
    closed.push_back(std::string(label));
    return ok_status();
  }
  Status create_window(const commands::WindowOptions& options) override {
    if (fail_create) return Error{"no window"};
    created.push_back(options);
    windows[options.label].visible = true;
    return ok_status();
  }

  // Runs the closures posted so far (on the calling thread).
  void drain() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard guard(mutex);
      // Swapping under the lock and running outside it lets a closure post again without
      // deadlocking; what it posts waits for the next drain.
      now.swap(posted);
    }
    for (auto& fn : now) fn();
  }

  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  std::vector<std::pair<std::string, json>> events;
  std::map<std::string, Window> windows;
  std::vector<commands::WindowOptions> created;
  std::vector<std::string> closed;
  bool fail_create = false;
};

}  // namespace hmr::testing
