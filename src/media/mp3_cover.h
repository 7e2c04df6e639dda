// MP3 cover pictures from the file's ID3v2 tag (also inside RIFF or AIFF
// chunks). Any thread; a call by path opens and closes the file itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr::media {

inline constexpr const char* kNoCoverText = "Kein Cover";

// The data bytes of the first attached picture of type 3 (front cover), else
// of the first picture of any type. Errors: the OS text when the file cannot
// be opened, "No ID3v2 tag found" without a tag, "Kein Cover" for a tag
// without pictures.
Result<std::string> read_mp3_cover(std::string_view path);
// The same from a regular file opened elsewhere (read from its start; the
// descriptor stays the caller's).
Result<std::string> read_mp3_cover_of(int fd);


}  // namespace hmr::media
