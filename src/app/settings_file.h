// settings.json: the page's settings object, stored whole. The back end reads
// `openMode`, `splash` and `lang` and never writes a key of its own.
#pragma once

#include <optional>
#include <string>

#include "base/json_text.h"
#include "base/result.h"

namespace hmr::app {

// "<roaming app dir>/settings.json", or none without a roaming folder.
std::optional<std::string> settings_path();

// The stored value whatever its JSON type, or {} when there is no readable,
// valid file. Never fails, never writes.
json load_settings();

// Writes `value` in the pretty form (sorted keys, two-space indentation, no
// final line break) through a temporary file and a rename.
Status save_settings(const json& value);

}  // namespace hmr::app
