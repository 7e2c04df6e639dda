#include "media/media_types.h"

#include <glib.h>

#include <array>

namespace hmr::media {
namespace {

constexpr std::array<std::string_view, 13> kSupported = {
    "png", "jpg", "jpe", "jpeg", "jfif", "bmp", "dib", "gif", "tif", "tiff", "mp3", "mp4", "mov"};
constexpr std::array<std::string_view, 3> kAudioVideo = {"mp3", "mp4", "mov"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view item) {
  for (std::string_view entry : list) {
    if (entry == item) return true;
  }
  return false;
}

}  // namespace

std::string_view file_name(std::string_view path) {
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
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string_view ext = name.substr(dot + 1);
  if (!g_utf8_validate(ext.data(), static_cast<gssize>(ext.size()), nullptr)) return {};
  std::string lowered(ext);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool is_supported_media(std::string_view path) { return contains(kSupported, lower_extension(path)); }

bool is_av_media(std::string_view path) { return contains(kAudioVideo, lower_extension(path)); }

}  // namespace hmr::media
