#include "media/media_types.h"

#include <gtest/gtest.h>

namespace hmr::files {
namespace {

struct ExtensionCase {
  std::string path;
  std::string extension;
  bool supported;
  bool av;
};

TEST(MediaTypes, ExtensionTable) {
  const std::vector<ExtensionCase> cases = {
      {"Holiday.JPG", "jpg", true, false},
      {"A.JfIf", "jfif", true, false},
      {"scan.DIB", "dib", true, false},
      {"x.jpe", "jpe", true, false},
      {"clip.MOV", "mov", true, true},
      {"song.mp3", "mp3", true, true},
      {"/videos/film.Mp4", "mp4", true, true},
      {"photo.tiff", "tiff", true, false},
      {".png", "", false, false},
      {"..png", "png", true, false},
      {"archive.tar.PNG", "png", true, false},
      {"name.", "", false, false},
      {"README", "", false, false},
      {"d/photo.png/", "png", true, false},
      {"d/photo.png/.", "png", true, false},
      {"d/photo.png//./", "png", true, false},
      {"/", "", false, false},
      {"", "", false, false},
      {"a/..", "", false, false},
      {"x.png/readme", "", false, false},
      {"a.jpg ", "jpg ", false, false},
      {"photo.webp", "webp", false, false},
      {"song.wav", "wav", false, false},
      {"film.mkv", "mkv", false, false},
      {"x.\xC3\x84PNG", "\xC3\x84png", false, false},  // only A-Z are lowered
      {"x.pn\xFF", "", false, false},                 // not valid UTF-8 after the dot
      {"dir.png\\name", "png\\name", false, false},  // a backslash is a name character
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(media::lower_extension(c.path), c.extension) << c.path;
    EXPECT_EQ(media::is_supported_media(c.path), c.supported) << c.path;
    EXPECT_EQ(media::is_av_media(c.path), c.av) << c.path;
  }
}

}  // namespace
}  // namespace hmr::files
