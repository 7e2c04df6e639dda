// A later launch of the program hands its paths to this instance.
#pragma once

#include <string>
#include <vector>

#include "commands/host_handle.h"

namespace hmr::app {

// The paths of a hand-over: arguments after the program path, switches
// dropped, the rest made absolute against `cwd`.
std::vector<std::string> handed_over_paths(const std::vector<std::string>& args,
                                           const std::string& cwd);

// The single-instance callback: sends "open-paths" (held back until the
// page's first `app_ready`, so paths of a launch during start-up are not
// lost) and brings "main" to the front. Main thread.
void on_second_instance(commands::HostHandle host, std::vector<std::string> args, std::string cwd);

// Called on every `app_ready`: the first sends the held-back hand-overs.
void release_held_hand_overs(commands::HostHandle host);

}  // namespace hmr::app
