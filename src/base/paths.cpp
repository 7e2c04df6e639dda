/*
 * Builds and cleans path text without looking at whether the files exist. absolutise_arguments
 * joins on raw bytes and converts the finished path, so bad bytes from the working directory are
 * replaced as well. The two lookups of the running process answer with an empty string on failure.
 */
#include "base/paths.h"

#include <glib.h>
#include <unistd.h>

#include <climits>
#include <memory>

namespace hmr::base {

std::string lossy_utf8(std::string_view bytes) {
  std::string valid;
  append_lossy_utf8(bytes, valid);
  return valid;
}

void append_lossy_utf8(std::string_view bytes, std::string& out) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
    out += bytes;
    return;
  }
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())), g_free);
  out += valid.get();
}

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string join_path(std::string_view base, std::string_view relative) {
  if (base.empty()) return std::string(relative);
  std::string joined(base);
  if (joined.back() != '/') joined += '/';
  joined += relative;
  return joined;
}

std::vector<std::string> absolutise_arguments(const std::vector<std::string>& args,
                                              std::string_view cwd) {
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    // An empty argument is not dropped: with cwd /home/u it becomes /home/u/.
    if (!arg.empty() && arg.front() == '-') continue;
    std::string path = is_absolute_path(arg) ? arg : join_path(cwd, arg);
    paths.push_back(lossy_utf8(path));
  }
  return paths;
}

std::string current_directory() {
  // Given a null buffer, glibc allocates one of the needed size, which free must release.
  std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), free);
  return cwd ? std::string(cwd.get()) : std::string();
}

std::string beside_program(std::string_view name) {
  char own[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", own, sizeof own - 1);
  if (length <= 0) return {};
  std::string beside(own, static_cast<std::size_t>(length));
  // Cuts after the last slash: /opt/app/run becomes /opt/app/ before the name is added.
  beside.resize(beside.rfind('/') + 1);
  beside += name;
  return beside;
}

}  // namespace hmr::base
