// Program start: reads the settings, decides the instance mode, registers
// the program's handlers with the host and runs the event loop.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/page_assets.h"

namespace hmr::app {

// Never returns: the event loop ends the process.
[[noreturn]] void run(int argc, char** argv, std::span<const host::PageAsset> assets);

// The paths among the arguments, absolute, as the page is given them.
std::vector<std::string> startup_paths();

}  // namespace hmr::app
