/*
 * Checks that a cancel flag is found only by its exact path, that a second registration cancels
 * the flag it replaces, and that unregistering goes by the flag as well as the path.
 */
#include "transcode/cancel_registry.h"

#include <gtest/gtest.h>

namespace hmr::transcode {
namespace {

TEST(CancelRegistryTest, CancelSetsOnlyTheExactPath) {
  CancelFlagRef flag = register_cancel_flag("/v/Clip.mov");
  set_cancel_flag("/v/clip.mov");
  set_cancel_flag("/v/Clip.mov ");
  set_cancel_flag("/v/unknown.mov");
  EXPECT_FALSE(flag->cancelled);
  set_cancel_flag("/v/Clip.mov");
  EXPECT_TRUE(flag->cancelled);
  unregister_cancel_flag("/v/Clip.mov", flag);
}

TEST(CancelRegistryTest, NewerRunCancelsTheOlderAndKeepsItsEntry) {
  CancelFlagRef older = register_cancel_flag("/v/a.mov");
  CancelFlagRef newer = register_cancel_flag("/v/a.mov");
  EXPECT_TRUE(older->cancelled);
  EXPECT_FALSE(newer->cancelled);
  // The older run ending must not remove the newer run's entry.
  unregister_cancel_flag("/v/a.mov", older);
  // Reaches the newer flag only if its entry survived the unregister call above.
  set_cancel_flag("/v/a.mov");
  EXPECT_TRUE(newer->cancelled);
  unregister_cancel_flag("/v/a.mov", newer);
  CancelFlagsLock held;
  EXPECT_EQ(remove_cancel_flag("/v/a.mov", held), nullptr);
}

}  // namespace
}  // namespace hmr::transcode
