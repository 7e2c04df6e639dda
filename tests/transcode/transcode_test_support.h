// Helpers the conversion tests share: the common temporary folder and scoped
// environment variable, files and scripts, and a host that records the events
// it is sent.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/host_handle.h"
#include "test_env.h"

namespace hmr::transcode::testing {

using hmr::testing::read_text;
using hmr::testing::ScopedEnv;
using hmr::testing::TempDir;

inline void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  chmod(path.c_str(), mode);
}


inline bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// What a fake FFmpeg writes with `echo ... > path`, once the whole line is
// there (the shell creates the file before it writes); "" if it never comes.
// The limit is for a test that fails, not for a busy machine.
inline std::string wait_for_line(const std::string& path,
                                 std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    std::string text = read_text(path);
    if (text.ends_with('\n')) return text;
    if (std::chrono::steady_clock::now() >= deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

struct RecordedEvent {
  std::string name;
  json payload;
};

// Records every event; `on_event` (optional) runs on the sending thread.
class RecordingHost : public commands::HostInterface {
 public:
  bool post_to_main_thread(std::function<void()> fn) override {
    fn();
    return true;
  }
  void broadcast_event(std::string name, json payload) override {
    std::function<void(const RecordedEvent&)> hook;
    RecordedEvent event{std::move(name), std::move(payload)};
    {
      std::lock_guard guard(lock_);
      events_.push_back(event);
      hook = on_event;
    }
    if (hook) hook(event);
  }
  bool has_window(std::string_view) override { return false; }
  Result<bool> is_visible(std::string_view) override { return false; }
  Status show(std::string_view) override { return ok_status(); }
  Status focus(std::string_view) override { return ok_status(); }
  Status unminimise(std::string_view) override { return ok_status(); }
  Status close(std::string_view) override { return ok_status(); }
  Status create_window(const commands::WindowOptions&) override { return ok_status(); }

  std::vector<RecordedEvent> events() {
    std::lock_guard guard(lock_);
    return events_;
  }

  std::function<void(const RecordedEvent&)> on_event;

 private:
  std::mutex lock_;
  std::vector<RecordedEvent> events_;
};

inline std::pair<std::shared_ptr<RecordingHost>, commands::HostHandle> make_recording_host() {
  auto recorder = std::make_shared<RecordingHost>();
  return {recorder, commands::HostHandle(recorder)};
}

}  // namespace hmr::transcode::testing
