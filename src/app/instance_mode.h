// The two start-up decisions that hold for the life of the process.
#pragma once

#include <string>
#include <vector>

#include "base/json_text.h"

namespace hmr::app {

inline constexpr const char* kNewInstanceSwitch = "--new-instance";

struct InstanceMode {
  bool multi_instance = false;  // refuses the single-instance hand-over
  bool show_splash = true;
};

// True when an argument (the program path included) is exactly the switch.
bool has_new_instance_switch(const std::vector<std::string>& args);

// From the switch and the settings value: the switch means independent and no
// splash; otherwise `openMode` "window" means independent and `splash` counts
// when it is a boolean.
InstanceMode decide_instance_mode(bool new_instance_switch, const json& settings);

}  // namespace hmr::app
