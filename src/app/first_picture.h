// The photo the program was started on, made ready for the viewer before the
// page asks for it (media/prepared_screen_image.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "host/window_state.h"

namespace hmr::app {

// The photo the viewer shows first when the program starts on `paths` with
// these settings: the first path, when the viewer shows it reduced and the
// open mode shows it at once ("window" and "tabs", the default) rather than
// among tiles or in a list.
std::optional<std::string> first_viewed_photo(const json& settings,
                                              const std::vector<std::string>& paths);

// The box of the version the viewer asks for first, in a main window of
// `window` logical pixels (none: maximised or full screen) on a screen whose
// box is `screen_box`, at `scale` device pixels per logical pixel.
std::uint32_t first_picture_box(std::optional<host::Size> window, int scale,
                                std::uint32_t screen_box);

// Starts making the reduced picture of that photo for the main window on the
// primary monitor. Main thread, once the display is open.
void prepare_first_picture(const json& settings, std::optional<host::Size> main_window_size);

}  // namespace hmr::app
