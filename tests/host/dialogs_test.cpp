/*
 * Checks that case_insensitive_pattern turns a file extension into a glob with both cases of each
 * letter, leaving digits as they are.
 */
#include "host/dialogs.h"

#include <gtest/gtest.h>

namespace hmr::host {
namespace {

TEST(DialogFilterTest, ExtensionsMatchInAnyLetterCase) {
  EXPECT_EQ(case_insensitive_pattern("png"), "*.[pP][nN][gG]");
  EXPECT_EQ(case_insensitive_pattern("MP4"), "*.[mM][pP]4");
  EXPECT_EQ(case_insensitive_pattern("a*b"), "*.[aA][*][bB]");  // glob characters stay literal
}

}  // namespace
}  // namespace hmr::host
