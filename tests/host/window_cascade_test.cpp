/*
 * Checks how a new window's corner is chosen: from a start corner it moves 32 pixels right and
 * down until no taken corner is close, wrapping round inside the work area it starts on. A table
 * covers steps, gaps and wraps on one screen; the other tests cover a second area, windows that
 * fill the area, no area at all and many windows in a row.
 */
#include "host/window_cascade.h"

#include <gtest/gtest.h>

#include <vector>

namespace hmr::host {
namespace {

const std::vector<Rect> kScreen = {{0, 0, 1920, 1080}};
constexpr Size kWindow{800, 600};

struct Case {
  const char* what;
  Point start;
  std::vector<Point> taken;
  Point expected;
};

class CascadeTest : public testing::TestWithParam<Case> {};

TEST_P(CascadeTest, FindsTheFirstFreeStep) {
  const Case& c = GetParam();
  EXPECT_EQ(cascade_position(c.start, kWindow, kScreen, c.taken), c.expected) << c.what;
}

// Corners 15 pixels apart still clash, while 16 pixels in x are enough to be free. A wrap
// subtracts one more than the last position: y goes from 470 to 502, and 502 - 481 = 21.
INSTANTIATE_TEST_SUITE_P(
    OneScreen, CascadeTest,
    testing::Values(
        Case{"the first window keeps its place", {100, 80}, {}, {100, 80}},
        Case{"a free place is kept beside other windows", {100, 80}, {{500, 80}}, {100, 80}},
        Case{"a window there moves the new one a step on", {100, 80}, {{100, 80}}, {132, 112}},
        Case{"the windows of a cascade are stepped past, in any order",
             {100, 80}, {{164, 144}, {100, 80}, {132, 112}}, {196, 176}},
        Case{"a gap in the cascade is filled", {100, 80}, {{100, 80}, {164, 144}}, {132, 112}},
        Case{"a window nearly there counts", {100, 80}, {{115, 65}}, {132, 112}},
        Case{"half a step away does not count", {100, 80}, {{116, 80}}, {100, 80}},
        // 1920 - 800 = 1120 is the last x; 1132 wraps round to 1132 - 1121.
        Case{"a step past the right edge wraps to the left", {1100, 100}, {{1100, 100}},
             {11, 132}},
        // 1080 - 600 = 480 is the last y.
        Case{"a step past the bottom wraps to the top", {100, 470}, {{100, 470}}, {132, 21}}),
    [](const testing::TestParamInfo<Case>& param) { return "Case" + std::to_string(param.index); });

TEST(Cascade, KeepsToTheWorkAreaTheWindowStartsOn) {
  const std::vector<Rect> areas = {{0, 0, 1920, 1080}, {1920, 30, 1280, 994}};
  const std::vector<Point> taken = {{2300, 400}};
  // The last x there is 1920 + 1280 - 800 = 2400, the last y 30 + 994 - 600 = 424: y wraps
  // round from 432 to 30 + (432 - 30) - 395.
  EXPECT_EQ(cascade_position({2300, 400}, kWindow, areas, taken), (Point{2332, 37}));
}

// With no room to move, each step wraps back to 0, so the search has to end on a taken corner. A
// window wider than the area counts as having no room in x, yet still steps in y.
TEST(Cascade, AWindowAsLargeAsTheAreaStaysAtItsEdge) {
  const std::vector<Point> taken = {{0, 0}};
  EXPECT_EQ(cascade_position({0, 0}, {1920, 1080}, kScreen, taken), (Point{0, 0}));
  EXPECT_EQ(cascade_position({0, 0}, {2500, 600}, kScreen, taken), (Point{0, 32}));
}

TEST(Cascade, WithoutWorkAreasTheStepsGoOn) {
  const std::vector<Point> taken = {{10, 10}, {42, 42}};
  EXPECT_EQ(cascade_position({10, 10}, kWindow, {}, taken), (Point{74, 74}));
}

// Asks only that each window lies wholly on the screen, not that the corners differ.
TEST(Cascade, ManyWindowsAlwaysGiveACornerOnTheArea) {
  std::vector<Point> taken;
  for (int i = 0; i < 200; ++i) {
    const Point corner = cascade_position({900, 300}, kWindow, kScreen, taken);
    EXPECT_GE(corner.x, 0);
    EXPECT_LE(corner.x + kWindow.width, 1920);
    EXPECT_GE(corner.y, 0);
    EXPECT_LE(corner.y + kWindow.height, 1080);
    taken.push_back(corner);
  }
}

}  // namespace
}  // namespace hmr::host
