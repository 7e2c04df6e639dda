// Which files the back end accepts, judged by the file name's extension alone.
// Thirteen extensions are supported; mp3, mp4 and mov are audio or video, the
// rest are images (read by their content, not by the name).
//
// Paths are POSIX byte strings ("/" is the only separator). These functions
// look only at the text: they never touch the file system, never fail, and
// may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace hmr::media {

// The path's last component, ignoring trailing "/" and "." components.
// Empty for "", "/", a path ending in "..", or one made only of separators.
std::string_view file_name(std::string_view path);

// The file name's extension with A-Z lower-cased (other characters left as
// they are), or "" when the name has none: no dot, only a leading dot
// (".png"), a trailing dot, or bytes after the dot that are not valid UTF-8.
std::string lower_extension(std::string_view path);

// png, jpg, jpe, jpeg, jfif, bmp, dib, gif, tif, tiff, mp3, mp4, mov.
bool is_supported_media(std::string_view path);

// mp3, mp4, mov.
bool is_av_media(std::string_view path);

}  // namespace hmr::media
