/*
 * Finds the FFmpeg program by testing candidate paths in order: the copy in the install folder,
 * then the entries of PATH from left to right. `is_runnable_file` decides for both, so the first
 * candidate it accepts is the answer.
 */
#include "transcode/ffmpeg_locator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "base/app_dirs.h"
#include "base/paths.h"

namespace hmr::transcode {

std::optional<std::string> ffmpeg_install_dir() {
  auto local = base::local_app_dir();
  if (!local) return std::nullopt;
  return base::join_path(*local, "ffmpeg");
}

bool is_runnable_file(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // The file type counts too: on a folder, X_OK only means that it may be entered.
  return S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> find_ffmpeg() {
  if (auto dir = ffmpeg_install_dir()) {
    std::string candidate = base::join_path(*dir, kFfmpegProgramName);
    if (is_runnable_file(candidate)) return candidate;
  }
  const char* path_value = std::getenv("PATH");
  if (path_value == nullptr) return std::nullopt;
  std::string_view rest(path_value);
  while (true) {
    size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    // An empty or relative entry means the current directory, often a
    // download folder: a program planted there must never run on "convert".
    if (base::is_absolute_path(entry)) {
      std::string candidate = base::join_path(entry, kFfmpegProgramName);
      if (is_runnable_file(candidate)) return candidate;
    }
    // Must come before the next line, where npos + 1 would be 0 and the same entry would come
    // round for ever.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace hmr::transcode
