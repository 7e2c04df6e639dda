// The photo the program was started on, made ready for the viewer before the
// page asks for it (media/prepared_screen_image.h). The host alone decides
// whether and in which box; the page is handed that decision and asks for
// exactly that picture first.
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

// A picture made ahead: the photo's path, as the page's start-up paths name
// it, and the box it is reduced to.
struct FirstPicture {
  std::string path;
  std::uint32_t box = 0;
};

// Starts making the reduced picture of that photo for the main window on the
// primary monitor; what it makes, or none. With the start-up trace on, what
// becomes of it is traced. Main thread, once the display is open.
std::optional<FirstPicture> prepare_first_picture(const json& settings,
                                                  std::optional<host::Size> main_window_size);

// The main page's init script that hands it the picture made ahead, as
// `window.__HMR_FIRST_PICTURE = {"path": ..., "box": ...}` (null for none).
std::string first_picture_script(const std::optional<FirstPicture>& picture);

}  // namespace hmr::app
