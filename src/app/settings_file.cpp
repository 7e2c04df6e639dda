#include "app/settings_file.h"

#include <glib.h>

#include "base/app_dirs.h"
#include "base/atomic_file.h"
#include "base/paths.h"

namespace hmr {

std::optional<std::string> settings_path() {
  auto dir = roaming_app_dir();
  if (!dir) return std::nullopt;
  return join_path(*dir, "settings.json");
}

json load_settings() {
  auto path = settings_path();
  if (!path) return json::object();
  gchar* contents = nullptr;
  gsize length = 0;
  // Fails for a missing file, a folder or no access alike.
  if (!g_file_get_contents(path->c_str(), &contents, &length, nullptr)) return json::object();
  std::string text(contents, length);
  g_free(contents);
  Result<json> parsed = parse_json_strict(text);
  return parsed ? std::move(parsed).value() : json::object();
}

Status save_settings(const json& value) {
  auto path = settings_path();
  if (!path) return Error{"APPDATA ist nicht gesetzt"};
  auto dir = roaming_app_dir();
  if (Status made = create_directories(*dir); !made) return made;
  std::string text;
  try {
    text = dump_pretty(value);
  } catch (const json::exception& e) {
    return Error{e.what()};
  }
  return write_file_atomically(*path, text);
}

}  // namespace hmr
