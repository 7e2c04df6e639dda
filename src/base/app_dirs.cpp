/*
 * Works out the program's per-user configuration and data folders from the environment. For each,
 * the first variable holding an absolute path wins, a folder under HOME comes last, and the
 * identifier is appended.
 */
#include "base/app_dirs.h"

#include <cstdlib>

#include "base/paths.h"
#include "identity.h"

namespace hmr::base {
namespace {

std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // A relative value counts as unset, so the next source is tried and the result never depends on
  // the working directory.
  if (value == nullptr || !is_absolute_path(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> under_home(const char* relative) {
  auto home = absolute_env("HOME");
  if (!home) return std::nullopt;
  return join_path(*home, relative);
}

std::optional<std::string> with_identifier(std::optional<std::string> base) {
  if (!base) return std::nullopt;
  return join_path(*base, APP_IDENTIFIER);
}

}  // namespace

std::optional<std::string> roaming_app_dir() {
  if (auto dir = absolute_env("APPDATA")) return with_identifier(dir);
  if (auto dir = absolute_env("XDG_CONFIG_HOME")) return with_identifier(dir);
  // With HOME as /home/u this gives /home/u/.config plus the identifier; without a usable HOME,
  // none passes through both helpers.
  return with_identifier(under_home(".config"));
}

std::optional<std::string> local_app_dir() {
  if (auto dir = absolute_env("LOCALAPPDATA")) return with_identifier(dir);
  if (auto dir = absolute_env("XDG_DATA_HOME")) return with_identifier(dir);
  return with_identifier(under_home(".local/share"));
}

}  // namespace hmr::base
