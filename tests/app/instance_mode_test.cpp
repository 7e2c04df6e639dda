/*
 * Checks how the command line and the stored settings together decide whether this process runs
 * beside others and whether it shows a splash window.
 */
#include "app/instance_mode.h"

#include <gtest/gtest.h>

namespace hmr::app {
namespace {

TEST(InstanceModeTest, SwitchIsAnExactArgumentAnywhere) {
  struct Case {
    std::vector<std::string> args;
    bool expected;
  };
  // The whole argument must match byte for byte, so a different case, a value, a leading space or
  // a trailing stray byte does not count. Repeating the switch changes nothing.
  const Case cases[] = {
      {{"/usr/bin/halvenmoor"}, false},
      {{"/usr/bin/halvenmoor", "--new-instance"}, true},
      {{"/usr/bin/halvenmoor", "a.png", "--new-instance", "b.png"}, true},
      {{"/usr/bin/halvenmoor", "--new-instance", "--new-instance"}, true},
      {{"--new-instance"}, true},  // the program path is scanned too
      {{"x", "--New-Instance"}, false},
      {{"x", "--new-instance=1"}, false},
      {{"x", "-new-instance"}, false},
      {{"x", " --new-instance"}, false},
      {{"x", "--new-instance\xFF"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_new_instance_switch(c.args), c.expected) << ::testing::PrintToString(c.args);
  }
}

TEST(InstanceModeTest, DecisionTable) {
  struct Case {
    bool with_switch;
    const char* settings;
    bool multi;
    bool splash;
  };
  // The switch wins over the settings: it gives several instances and no splash even with
  // "splash":true. Without it, only the exact string "window" allows several instances, and only
  // the boolean false turns the splash off, so "false" and 0 leave it on. Settings that are no
  // object give one instance with a splash.
  const Case cases[] = {
      {true, R"({"openMode":"window","splash":true})", true, false},
      {true, "[]", true, false},
      {false, R"({"openMode":"window"})", true, true},
      {false, R"({"openMode":"window","splash":false})", true, false},
      {false, R"({"openMode":"Window"})", false, true},
      {false, R"({"openMode":1})", false, true},
      {false, R"({"openMode":"tabs","splash":false})", false, false},
      {false, R"({"splash":"false"})", false, true},
      {false, R"({"splash":0})", false, true},
      {false, "{}", false, true},
      {false, "[]", false, true},
      {false, "5", false, true},
      {false, "null", false, true},
      {false, R"("window")", false, true},
  };
  for (const Case& c : cases) {
    InstanceMode mode = decide_instance_mode(c.with_switch, json::parse(c.settings));
    EXPECT_EQ(mode.multi_instance, c.multi) << c.settings << " switch " << c.with_switch;
    EXPECT_EQ(mode.show_splash, c.splash) << c.settings << " switch " << c.with_switch;
  }
}

}  // namespace
}  // namespace hmr::app
