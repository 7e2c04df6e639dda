/*
 * Maps a path to its row in a fixed table by way of the file name's lower-cased extension. The
 * lookup runs in three steps, last path component, extension, table row, and each step signals
 * "none" with an empty string or a null pointer that the next one passes on. The yes-or-no
 * questions are answered from the same row, so they cannot disagree with the lookup.
 */
#include "media/media_types.h"

#include <glib.h>

namespace hmr::media {
namespace {

using enum MediaGroup;
using enum MediaFormat;

// The extensions must stay lower case, since the lookup compares them exactly with a lowered name.
// Callers receive pointers into this table, which stay valid for the life of the program.
constexpr MediaType kMediaTypes[] = {
    // extension, group, format, mime, failure status, reducible, sent as stored
    {"png", kImage, kPng, "image/png", 500, true, true},
    {"jpg", kImage, kJpeg, "image/jpeg", 500, true, true},
    {"jpe", kImage, kJpeg, "image/jpeg", 500, true, true},
    {"jpeg", kImage, kJpeg, "image/jpeg", 500, true, true},
    {"jfif", kImage, kJpeg, "image/jpeg", 500, true, true},
    {"bmp", kImage, kBmp, "image/bmp", 500, false, true},
    {"dib", kImage, kBmp, "image/bmp", 500, false, true},
    {"gif", kImage, kGif, "image/gif", 500, false, true},
    {"tif", kImage, kTiff, "image/tiff", 500, false, false},
    {"tiff", kImage, kTiff, "image/tiff", 500, false, false},
    {"mp3", kAudio, kMp3, "audio/mpeg", 404, false, false},
    {"mp4", kVideo, kMp4, "video/mp4", 404, false, false},
    {"mov", kVideo, kMov, "video/mp4", 404, false, false},
};

}  // namespace

const MediaType* find_media_type(std::string_view path) {
  const std::string extension = lower_extension(path);
  for (const MediaType& type : kMediaTypes) {
    // An empty extension matches no row, so a name without one ends as nullptr.
    if (type.extension == extension) return &type;
  }
  return nullptr;
}

std::string_view format_name(MediaFormat format) {
  switch (format) {
    case kPng: return "PNG";
    case kJpeg: return "JPEG";
    case kBmp: return "BMP";
    case kGif: return "GIF";
    case kTiff: return "TIFF";
    case kMp3: return "MP3";
    case kMp4: return "MP4";
    case kMov: return "MOV";
  }
  return {};
}

std::string_view file_name(std::string_view path) {
  // Each turn strips trailing slashes and then at most one "." component. "/a/b/./" becomes
  // "/a/b/.", then "/a/b/", then "/a/b", and gives "b".
  while (true) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return {};
    std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last == ".") {
      path.remove_suffix(1);
      continue;
    }
    if (last == "..") return {};
    return last;
  }
}

std::string lower_extension(std::string_view path) {
  std::string_view name = file_name(path);
  std::size_t dot = name.rfind('.');
  // The last dot counts: "a.tar.PNG" gives "png", and ".a.png" also gives "png" because its last
  // dot is not the first character.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view ext = name.substr(dot + 1);
  // With an explicit length GLib also rejects NUL bytes, so "a.png" followed by a NUL has no
  // extension.
  if (!g_utf8_validate(ext.data(), static_cast<gssize>(ext.size()), nullptr)) return {};
  std::string lowered(ext);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool is_supported_media(std::string_view path) { return find_media_type(path) != nullptr; }

bool is_av_media(std::string_view path) {
  const MediaType* type = find_media_type(path);
  return type != nullptr && type->group != kImage;
}

}  // namespace hmr::media
