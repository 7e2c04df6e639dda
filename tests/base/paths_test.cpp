/*
 * Checks how absolutise_arguments turns startup arguments into paths: options are dropped,
 * absolute paths stay, and relative ones are joined to the working folder as text, without
 * resolving dots.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

namespace hmr::base {
namespace {

TEST(PathsTest, StartupArgumentsAreMadeAbsolute) {
  struct Case {
    std::string arg;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"--new-instance", {}},
      {"-x.png", {}},
      {"/pics/a.png", {"/pics/a.png"}},
      {"a.png", {"/work/a.png"}},
      {"../c.gif", {"/work/../c.gif"}},
      {"./d.jpg", {"/work/./d.jpg"}},
      {"", {"/work/"}},
      {"folder/", {"/work/folder/"}},
      {"bad\xFF.png", {"/work/bad\xEF\xBF\xBD.png"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(absolutise_arguments({c.arg}, "/work"), c.expected) << c.arg;
  }
  // A folder that already ends in a slash gets no second one, and an empty folder leaves the
  // argument relative.
  EXPECT_EQ(absolutise_arguments({"a.png"}, "/"), std::vector<std::string>{"/a.png"});
  EXPECT_EQ(absolutise_arguments({"a.png"}, ""), std::vector<std::string>{"a.png"});
  EXPECT_EQ(absolutise_arguments({"a", "b", "a"}, "/w"),
            (std::vector<std::string>{"/w/a", "/w/b", "/w/a"}));
}

}  // namespace
}  // namespace hmr::base
