/*
 * Covers starting one new process per path, with an injected spawner for the order of starts and
 * the real one for its error text.
 */
#include "app/new_instance.h"

#include <gtest/gtest.h>

namespace hmr::app {
namespace {

TEST(NewInstanceTest, StopsAtTheFirstFailedStart) {
  std::vector<std::vector<std::string>> started;
  auto spawner = [&](const std::string&, const std::vector<std::string>& args) -> Status {
    // args[1] is the path, as args[0] holds the switch.
    if (args[1] == "b.png") return Error{"No such file or directory (os error 2)"};
    started.push_back(args);
    return ok_status();
  };
  Status result = open_in_new_instances("/x/halvenmoor", {"a b.png", "b.png", "c.png"}, spawner);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  // "a b.png" stays one argument despite its space, and c.png is not tried after b.png failed.
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"--new-instance", "a b.png"}}));
  EXPECT_TRUE(open_in_new_instances("/x/halvenmoor", {}, spawner).ok());
}

TEST(NewInstanceTest, MissingProgramFailsWithTheSystemText) {
  // The failure to run the program has to reach the caller, although the new process is detached.
  Status result = spawn_detached("/nonexistent/halvenmoor", {"--new-instance", "a.png"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

TEST(NewInstanceTest, OwnExecutableIsAbsolute) {
  auto exe = own_executable();
  ASSERT_TRUE(exe.ok());
  EXPECT_EQ(exe->front(), '/');
}

}  // namespace
}  // namespace hmr::app
