// Where FFmpeg is: the copy the viewer installed, else one on PATH.
#pragma once

#include <optional>
#include <string>

namespace hmr::transcode {

inline constexpr const char* kFfmpegProgramName = "ffmpeg";
// The failure of a conversion or installation without a per-user folder.
inline constexpr const char* kNoLocalDirText = "LOCALAPPDATA ist nicht gesetzt";

// "<local app dir>/ffmpeg", the folder the installation writes to; none when
// there is no per-user folder.
std::optional<std::string> ffmpeg_install_dir();

// The program to run: "<install dir>/ffmpeg" when it is a regular file we may
// execute, else the first such "ffmpeg" in the absolute entries of PATH.
// Searches afresh on every call, creates nothing, never fails. Any thread.
std::optional<std::string> find_ffmpeg();

// The file test of the search: a regular file (links followed) that we may execute.
bool is_runnable_file(const std::string& path);

}  // namespace hmr::transcode
