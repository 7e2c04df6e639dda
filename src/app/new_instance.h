// Starting independent instances of the program, one per path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace hmr::app {

// Starts `exe` with exactly the arguments `args` (argv[0] is `exe`), the same
// working directory and environment, no inherited descriptors beyond 0-2.
// The child is reaped by the main loop. Not waited for.
using Spawner = std::function<Status(const std::string& exe, const std::vector<std::string>& args)>;

Status spawn_detached(const std::string& exe, const std::vector<std::string>& args);

// Starts "--new-instance <path>" for each path in order; stops at the first
// failure and returns its text (earlier processes keep running).
Status open_in_new_instances(const std::string& exe, const std::vector<std::string>& paths,
                             const Spawner& spawn = spawn_detached);

// The path of the running executable.
Result<std::string> own_executable();

}  // namespace hmr::app
