// Which files the back end accepts, judged by the file name's extension alone,
// and what each accepted extension means to the rest of the back end: one
// table of the thirteen supported extensions. mp3 is audio, mp4 and mov are
// video, the rest are images (read by their content, not by the name: for
// images the extension only admits the file).
//
//   const MediaType* type = find_media_type("/photos/Holiday.JPG");
//   type->format == MediaFormat::kJpeg, type->mime == "image/jpeg"
//
// Paths are POSIX byte strings ("/" is the only separator). These functions
// look only at the text: they never touch the file system, never fail, and
// may be called from any thread.
#pragma once

#include <string>
#include <string_view>

namespace hmr::media {

enum class MediaGroup { kImage, kAudio, kVideo };

// What the extension names. An image's decoder still goes by its content.
enum class MediaFormat { kPng, kJpeg, kBmp, kGif, kTiff, kMp3, kMp4, kMov };

struct MediaType {
  std::string_view extension;  // lower case, without the dot
  MediaGroup group;
  MediaFormat format;
  // The Content-Type of the file's own bytes as sent: a whole picture, or an
  // audio or video stream (mov goes as "video/mp4", which the engine plays).
  std::string_view mime;
  // The status of a failed picture answer for the file: 500 for an image,
  // 404 for audio and video (their cover; the page falls back to its icon).
  int failure_status;
  // The viewer asks for a reduced screen-sized version ("s="): JPEGs and
  // PNGs, never GIFs (an animated PNG is then sent whole).
  bool reducible;
  // A whole picture goes as stored (or judged and re-encoded); a TIFF, which
  // the engine cannot show, is always converted to PNG.
  bool sent_as_stored;
};

// The row for the extension of `path`'s file name, or nullptr when it is
// not supported.
const MediaType* find_media_type(std::string_view path);

// "PNG", "JPEG", "BMP", "GIF", "TIFF", "MP3", "MP4", "MOV".
std::string_view format_name(MediaFormat format);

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
