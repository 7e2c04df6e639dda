/*
 * Checks how a path's name alone decides its media type; no file is created for these paths. The
 * first test feeds each path to three functions and compares the lowered extension, whether the
 * path is supported, and whether it counts as audio or video. The second looks up one path per
 * supported extension and compares the returned type with the expected row, then tries names that
 * must find no type.
 */
#include "media/media_types.h"

#include <gtest/gtest.h>

namespace hmr::media {
namespace {

struct ExtensionCase {
  std::string path;
  std::string extension;
  bool supported;
  bool av;
};

TEST(MediaTypes, ExtensionTable) {
  // The extension starts after the last dot of the last path component, and a dot that opens the
  // name does not count: .png has no extension, ..png has png. Trailing slashes and single-dot
  // components are dropped first, so d/photo.png//./ still gives png. An unsupported ending such
  // as webp is still returned as an extension, only the two flags are false.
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

// What each supported extension means to serving and to the file facts; one
// row per extension, found whatever the letter case.
TEST(MediaTypes, EveryExtensionsRow) {
  using enum MediaGroup;
  using enum MediaFormat;
  struct Row {
    std::string name;
    MediaGroup group;
    MediaFormat format;
    std::string format_name, mime;
    int failure_status;
    bool reducible, sent_as_stored;
  };
  const std::vector<Row> rows = {
      {"a.png", kImage, kPng, "PNG", "image/png", 500, true, true},
      {"a.JPG", kImage, kJpeg, "JPEG", "image/jpeg", 500, true, true},
      {"a.jpe", kImage, kJpeg, "JPEG", "image/jpeg", 500, true, true},
      {"a.jpeg", kImage, kJpeg, "JPEG", "image/jpeg", 500, true, true},
      {"a.JfIf", kImage, kJpeg, "JPEG", "image/jpeg", 500, true, true},
      {"a.bmp", kImage, kBmp, "BMP", "image/bmp", 500, false, true},
      {"a.dib", kImage, kBmp, "BMP", "image/bmp", 500, false, true},
      {"a.gif", kImage, kGif, "GIF", "image/gif", 500, false, true},
      {"a.tif", kImage, kTiff, "TIFF", "image/tiff", 500, false, false},
      {"a.TIFF", kImage, kTiff, "TIFF", "image/tiff", 500, false, false},
      {"a.mp3", kAudio, kMp3, "MP3", "audio/mpeg", 404, false, false},
      {"a.mp4", kVideo, kMp4, "MP4", "video/mp4", 404, false, false},
      {"a.MOV", kVideo, kMov, "MOV", "video/mp4", 404, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The lookup gets a path with directories in front, while the rows hold bare names.
    const MediaType* type = find_media_type("/media/" + row.name);
    // The assertion ends the test on a null result, because the lines below dereference the
    // pointer.
    ASSERT_NE(type, nullptr);
    // Ties the two functions together: a.JPG has to lead to the entry whose own extension is the
    // lowered jpg.
    EXPECT_EQ(type->extension, lower_extension(row.name));
    EXPECT_EQ(type->group, row.group);
    EXPECT_EQ(type->format, row.format);
    EXPECT_EQ(format_name(type->format), row.format_name);
    EXPECT_EQ(type->mime, row.mime);
    EXPECT_EQ(type->failure_status, row.failure_status);
    EXPECT_EQ(type->reducible, row.reducible);
    EXPECT_EQ(type->sent_as_stored, row.sent_as_stored);
  }
  // One name for each way to miss: unknown extension, leading dot only, trailing blank, no dot,
  // and a dot only in the directory.
  for (const char* name : {"a.webp", ".png", "a.jpg ", "README", "x.png/readme"}) {
    EXPECT_EQ(find_media_type(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace hmr::media
