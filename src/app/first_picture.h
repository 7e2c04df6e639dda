// The photo the program was started on, made ready for the viewer before the
// page asks for it (media/prepared_screen_image.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_text.h"

namespace hmr {

// The photo the viewer shows first when the program starts on `paths` with
// these settings: the first path, when the viewer shows it reduced and the
// open mode shows it at once ("window" and "tabs", the default) rather than
// among tiles or in a list.
std::optional<std::string> first_viewed_photo(const json& settings,
                                              const std::vector<std::string>& paths);

// Starts making the reduced picture of that photo for the primary monitor.
// Main thread, once the display is open.
void prepare_first_picture(const json& settings);

}  // namespace hmr
