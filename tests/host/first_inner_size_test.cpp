/*
 * Checks the size first_inner_size picks for a new window from a recorded geometry, a default and
 * a minimum. The cases share one store and run in order, each record for "main" replacing the
 * last.
 */
#include <gtest/gtest.h>

#include "host/window_geometry.h"

namespace hmr::host {
namespace {

// Without a display there are no monitors: a kept geometry is only held to
// the minimum size.
TEST(FirstInnerSize, TheKeptSizeOrTheDefaultAndNoneWhenItTakesTheScreen) {
  // The file does not exist, so the store starts empty; "splash" is the label it must not keep.
  WindowStateStore store("/nonexistent/.window-state.json", {"splash"});
  const Size default_size{1200, 800};
  const Size min_size{480, 360};
  auto first = [&](const std::string& label) {
    return first_inner_size(&store, label, default_size, min_size);
  };
  auto same = [](std::optional<Size> a, std::optional<Size> b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->width == b->width && a->height == b->height));
  };
  EXPECT_TRUE(same(first("main"), Size{1200, 800}));
  EXPECT_TRUE(same(first_inner_size(nullptr, "main", default_size, min_size), Size{1200, 800}));

  store.record("main", WindowGeometry{{10, 20, 900, 700}});
  EXPECT_TRUE(same(first("main"), Size{900, 700}));
  // 300x200 is below the minimum in both directions and becomes 480x360.
  store.record("main", WindowGeometry{{10, 20, 300, 200}});
  EXPECT_TRUE(same(first("main"), Size{480, 360}));
  // No size is expected here although 900x700 was recorded, and the same holds for fullscreen
  // below.
  store.record("main", WindowGeometry{{10, 20, 900, 700}, /*maximized=*/true});
  EXPECT_TRUE(same(first("main"), std::nullopt));
  store.record("main", WindowGeometry{{10, 20, 900, 700}, false, true, /*fullscreen=*/true});
  EXPECT_TRUE(same(first("main"), std::nullopt));
  // The splash keeps no geometry.
  store.record("splash", WindowGeometry{{0, 0, 300, 200}});
  EXPECT_TRUE(same(first("splash"), Size{1200, 800}));
}

}  // namespace
}  // namespace hmr::host
