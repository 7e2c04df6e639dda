// The per-user folders of the program, each ending in APP_IDENTIFIER.
#pragma once

#include <optional>
#include <string>

namespace hmr::base {

// Roaming folder (settings.json, .window-state.json): $APPDATA when set,
// non-empty and absolute, else $XDG_CONFIG_HOME, else ~/.config; none when
// none of them can be found.
std::optional<std::string> roaming_app_dir();

// Local folder (FFmpeg, converted videos): $LOCALAPPDATA when set and
// absolute, else $XDG_DATA_HOME, else ~/.local/share. Never a shared /tmp
// folder: none when no home can be found.
std::optional<std::string> local_app_dir();

}  // namespace hmr::base
