/*
 * Covers the choice of the picture to prepare before the page asks for it: whether the launch
 * paths start with a suitable photo, how large a box it is made for, and the script that tells the
 * page.
 */
#include "app/first_picture.h"

#include <gtest/gtest.h>

namespace hmr::app {
namespace {

TEST(FirstViewedPhoto, TheFirstPathWhenItIsAPhotoTheViewerShowsAtOnce) {
  const std::vector<std::string> photo_first{"/p/a.JPG", "/p/b.png"};
  struct Case {
    const char* settings;
    std::vector<std::string> paths;
    std::optional<std::string> expected;
  } cases[] = {
      {"{}", photo_first, "/p/a.JPG"},
      {R"({"openMode":"tabs"})", photo_first, "/p/a.JPG"},
      {R"({"openMode":"window"})", photo_first, "/p/a.JPG"},
      {R"({"openMode":"grid"})", photo_first, "/p/a.JPG"},  // unknown: read as "tabs"
      {R"({"openMode":7})", photo_first, "/p/a.JPG"},
      {"[]", photo_first, "/p/a.JPG"},
      {R"({"openMode":"tiles"})", photo_first, std::nullopt},
      {R"({"openMode":"list"})", photo_first, std::nullopt},
      {"{}", {"/p/b.png", "/p/a.jpg"}, "/p/b.png"},
      {"{}", {"/p/b.gif", "/p/a.jpg"}, std::nullopt},  // a GIF is shown whole
      {"{}", {"/p/c.jpeg"}, "/p/c.jpeg"},
      {"{}", {"/p/d.jfif"}, "/p/d.jfif"},
      {"{}", {"/p/e.jpe"}, "/p/e.jpe"},
      {"{}", {"/p/folder"}, std::nullopt},
      {"{}", {"/p/clip.mp4"}, std::nullopt},
      {"{}", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // front() on an empty vector is undefined, hence the check for the case without paths.
    SCOPED_TRACE(std::string(c.settings) + " " + (c.paths.empty() ? "" : c.paths.front()));
    EXPECT_EQ(first_viewed_photo(json::parse(c.settings), c.paths), c.expected);
  }
}

TEST(FirstPictureBox, TheWindowsVersionOrTheScreensWhenTheWindowTakesTheScreen) {
  // The box exceeds the window's longer side: 1408 for 1200 and 1088 for 900. A size of zero
  // counts like a missing one and gives the screen's 1920.
  EXPECT_EQ(first_picture_box(host::Size{1200, 800}, 1, 1920), 1408u);
  EXPECT_EQ(first_picture_box(host::Size{600, 900}, 1, 1920), 1088u);  // its long side
  EXPECT_EQ(first_picture_box(std::nullopt, 1, 1920), 1920u);         // maximised, full screen
  EXPECT_EQ(first_picture_box(host::Size{0, 0}, 1, 1920), 1920u);
}

TEST(FirstPictureScript, HandsThePagePathAndBoxOrNull) {
  // The path is written as a JSON string, so the quotes in it cannot end the script's literal
  // early.
  EXPECT_EQ(first_picture_script(FirstPicture{"/p/a \"b\".jpg", 1408}),
            R"(window.__HMR_FIRST_PICTURE = {"box":1408,"path":"/p/a \"b\".jpg"};)");
  EXPECT_EQ(first_picture_script(std::nullopt), "window.__HMR_FIRST_PICTURE = null;");
}

}  // namespace
}  // namespace hmr::app
