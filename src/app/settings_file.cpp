#include "app/settings_file.h"

#include "base/app_dirs.h"
#include "base/atomic_file.h"
#include "base/file_open.h"
#include "base/paths.h"

namespace hmr::app {

std::optional<std::string> settings_path() {
  auto dir = base::roaming_app_dir();
  if (!dir) return std::nullopt;
  return base::join_path(*dir, "settings.json");
}

json load_settings() {
  auto path = settings_path();
  if (!path) return json::object();
  // Fails for a missing file, a folder, no access, and anything but a regular
  // file alike; a FIFO is never waited on.
  Result<std::string> text = base::read_regular_file(*path);
  if (!text) return json::object();
  Result<json> parsed = base::parse_json_strict(*text);
  return parsed ? std::move(parsed).value() : json::object();
}

Status save_settings(const json& value) {
  auto path = settings_path();
  if (!path) return Error{"APPDATA ist nicht gesetzt"};
  auto dir = base::roaming_app_dir();
  if (Status made = base::create_directories(*dir); !made) return made;
  std::string text;
  try {
    text = base::dump_pretty(value);
  } catch (const json::exception& e) {
    return Error{e.what()};
  }
  return base::write_file_atomically(*path, text);
}

}  // namespace hmr::app
