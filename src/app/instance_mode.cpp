/*
 * Turns arguments and stored settings into the two start-up choices; the switch is tested first
 * and overrides the settings.
 */
#include "app/instance_mode.h"

#include <algorithm>

namespace hmr::app {

bool has_new_instance_switch(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), kNewInstanceSwitch) != args.end();
}

InstanceMode decide_instance_mode(bool new_instance_switch, const json& settings) {
  if (new_instance_switch) return {true, false};
  InstanceMode mode;
  if (!settings.is_object()) return mode;
  // Comparing a non-string with text is simply false, whereas `get<bool>` below would throw, hence
  // its type check.
  if (auto it = settings.find("openMode"); it != settings.end() && *it == "window") {
    mode.multi_instance = true;
  }
  if (auto it = settings.find("splash"); it != settings.end() && it->is_boolean()) {
    mode.show_splash = it->get<bool>();
  }
  return mode;
}

}  // namespace hmr::app
