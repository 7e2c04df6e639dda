// CANCEL_FLAGS: lets `transcode_cancel` (main thread) stop the conversion of a
// path that runs on a pool thread. Keys are the page's path strings, compared
// byte for byte. Process-wide, created on first use, never destroyed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace hmr::transcode {

// Shared between the run that created it and the registry; only ever set.
struct CancelFlag {
  std::atomic<bool> cancelled{false};
};
using CancelFlagRef = std::shared_ptr<CancelFlag>;

// A run registers a fresh flag; an older run of the same path is cancelled.
CancelFlagRef register_cancel_flag(const std::string& path);

// Sets the flag registered under exactly `path`, if any. Never adds or removes.
void set_cancel_flag(const std::string& path);

// Sets every registered flag, for the program's exit. Never adds or removes.
void cancel_all_conversions();

// Removes the entry of `path` only while it still holds `flag`.
void unregister_cancel_flag(const std::string& path, const CancelFlagRef& flag);

// The registry's lock, held for as long as this lives: what remove_cancel_flag
// asks for, so that no caller can forget it.
class CancelFlagsLock {
 public:
  CancelFlagsLock();

 private:
  std::unique_lock<std::mutex> lock_;
};

// Removes and returns the entry of `path`, under the lock `held` shows is
// taken (unregister_cancel_flag takes it for its look and its removal at once).
CancelFlagRef remove_cancel_flag(const std::string& path, const CancelFlagsLock& held);

}  // namespace hmr::transcode
