/*
 * Passes the paths of later launches to the page as "open-paths" events, queueing them in
 * `held_back` until the first release sets `page_ready` for good.
 */
#include "app/second_launch.h"

#include "base/paths.h"

namespace hmr::app {
namespace {

// Main thread only.
bool page_ready = false;
std::vector<json> held_back;

}  // namespace

std::vector<std::string> handed_over_paths(const std::vector<std::string>& args,
                                           const std::string& cwd) {
  // Guards `begin() + 1` below, which is invalid on an empty list.
  if (args.empty()) return {};
  return base::absolutise_arguments({args.begin() + 1, args.end()}, cwd);
}

void on_second_instance(commands::HostHandle host, std::vector<std::string> args, std::string cwd) {
  std::vector<std::string> paths = handed_over_paths(args, cwd);
  // A launch without paths sends no event but still brings the window forward.
  if (!paths.empty()) {
    json payload = paths;
    if (page_ready) {
      host.broadcast_event("open-paths", std::move(payload));
    } else {
      held_back.push_back(std::move(payload));
    }
  }
  if (host->has_window("main")) {
    (void)host->unminimise("main");
    (void)host->show("main");
    (void)host->focus("main");
  }
}

void release_held_hand_overs(commands::HostHandle host) {
  if (page_ready) return;
  page_ready = true;
  // Each launch keeps its own event, sent in order of arrival.
  for (json& payload : held_back) host.broadcast_event("open-paths", std::move(payload));
  held_back.clear();
}

}  // namespace hmr::app
