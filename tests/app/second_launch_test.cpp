/*
 * Checks that a second launch hands over its paths, relative ones joined to its working folder,
 * and leaves out switches and the program path.
 */
#include "app/second_launch.h"

#include <gtest/gtest.h>

namespace hmr::app {
namespace {

TEST(SecondLaunchTest, HandOverDropsTheProgramPathAndSwitches) {
  EXPECT_EQ(handed_over_paths({"/usr/bin/halvenmoor", "photo.jpg", "/x/clip.mp4"}, "/pics"),
            (std::vector<std::string>{"/pics/photo.jpg", "/x/clip.mp4"}));
  EXPECT_TRUE(handed_over_paths({"/usr/bin/halvenmoor", "--foo"}, "/pics").empty());
  EXPECT_TRUE(handed_over_paths({}, "/pics").empty());
}

}  // namespace
}  // namespace hmr::app
