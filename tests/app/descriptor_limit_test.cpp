/*
 * Checks that raise_descriptor_limit lifts the soft limit on open files to the hard limit and
 * returns that value.
 */
#include "app/descriptor_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace hmr::app {
namespace {

TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_max < 128) GTEST_SKIP() << "hard limit too small to lower";
  // Lowers only the soft value, since an unprivileged process could not raise a lowered hard limit
  // again.
  rlimit lowered{64, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

  EXPECT_EQ(raise_descriptor_limit(), before.rlim_max);
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  EXPECT_EQ(after.rlim_max, before.rlim_max);
  EXPECT_EQ(raise_descriptor_limit(), before.rlim_max) << "a second call changes nothing";
  ::setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
}  // namespace hmr::app
