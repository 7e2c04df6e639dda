// Copies FFmpeg out of a downloaded release archive, flat, into the FFmpeg
// folder: "ffmpeg" (mode 0755) and any ".dll" of the archive's bin folder.
// ZIP and tar.xz archives, told apart by their first bytes. Each file is
// written under a temporary name and renamed only once it is complete and
// checked, so a damaged program never stands where the lookup finds it.
// Runs on the installation's thread; no shared state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr::transcode {

// The output name for an archive entry name, or none: the piece after the
// first "/bin/" (backslashes read as "/") up to a second one, when it is
// "ffmpeg" or ends in ".dll" and is a plain file name. Pure.
std::optional<std::string> select_ffmpeg_file(std::string_view entry_name);

// Extracts the selected entries of `archive_path` into `target_dir` (which
// exists). Success, or one error text; earlier files stay.
Status extract_ffmpeg(const std::string& archive_path, const std::string& target_dir);

}  // namespace hmr::transcode
