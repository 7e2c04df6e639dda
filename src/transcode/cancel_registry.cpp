/*
 * Keeps one shared flag per path in a map behind one mutex. Cancelling only stores true in the
 * flag, so a run holding its reference still sees it after the entry was replaced or erased.
 */
#include "transcode/cancel_registry.h"

#include <mutex>
#include <unordered_map>

namespace hmr::transcode {
namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<std::string, CancelFlagRef> flags;
};

// Never destroyed: pool threads may touch it while the process exits.
Registry& CANCEL_FLAGS() {
  static auto* registry = new Registry();
  return *registry;
}

}  // namespace

CancelFlagsLock::CancelFlagsLock() : lock_(CANCEL_FLAGS().lock) {}

CancelFlagRef register_cancel_flag(const std::string& path) {
  auto flag = std::make_shared<CancelFlag>();
  Registry& registry = CANCEL_FLAGS();
  std::lock_guard guard(registry.lock);
  auto [it, inserted] = registry.flags.try_emplace(path, flag);
  // The older run's flag is set before it leaves the map, since set_cancel_flag could no longer
  // reach it afterwards.
  if (!inserted) {
    it->second->cancelled.store(true);
    it->second = flag;
  }
  return flag;
}

void set_cancel_flag(const std::string& path) {
  Registry& registry = CANCEL_FLAGS();
  std::lock_guard guard(registry.lock);
  auto it = registry.flags.find(path);
  if (it != registry.flags.end()) it->second->cancelled.store(true);
}

void cancel_all_conversions() {
  Registry& registry = CANCEL_FLAGS();
  std::lock_guard guard(registry.lock);
  for (auto& [path, flag] : registry.flags) flag->cancelled.store(true);
}

// Takes no lock itself. The mutex is not recursive, so a caller holding CancelFlagsLock must not
// call the functions here that lock it.
CancelFlagRef remove_cancel_flag(const std::string& path, const CancelFlagsLock&) {
  Registry& registry = CANCEL_FLAGS();
  auto it = registry.flags.find(path);
  if (it == registry.flags.end()) return nullptr;
  CancelFlagRef flag = std::move(it->second);
  registry.flags.erase(it);
  return flag;
}

void unregister_cancel_flag(const std::string& path, const CancelFlagRef& flag) {
  Registry& registry = CANCEL_FLAGS();
  CancelFlagsLock held;
  auto it = registry.flags.find(path);
  // An older run that ends late finds the newer run's flag here and must leave it registered.
  if (it != registry.flags.end() && it->second == flag) remove_cancel_flag(path, held);
}

}  // namespace hmr::transcode
