/*
 * Covers the start with a splash window: creating it with the right language, computing how long
 * it must stay, and swapping it for the main window. The window tests run against a FakeHost that
 * records created windows, calls and closed labels, so no real window is needed.
 */
#include "app/splash_sequence.h"

#include <gtest/gtest.h>

#include "fake_host.h"

namespace hmr::app {
namespace {

using namespace std::chrono_literals;

TEST(SplashSequenceTest, Delay) {
  SteadyTime t0 = std::chrono::steady_clock::now();
  // The splash stays for at least 1600 ms from its start: after 400 ms another 1200 ms remain, and
  // once the time has passed the result is zero, never negative.
  EXPECT_EQ(splash_delay(true, t0, t0 + 400ms), 1200ms);
  EXPECT_EQ(splash_delay(true, t0, t0 + 3s), 0ns);
  EXPECT_EQ(splash_delay(true, t0, t0 + 1600ms), 0ns);
  // The remainder is exact to the nanosecond and not rounded to milliseconds.
  EXPECT_EQ(splash_delay(true, t0, t0 + 1599999999ns), 1ns);
  EXPECT_EQ(splash_delay(false, t0, t0 + 400ms), 0ns);
  // Without a start time there is nothing to wait for.
  EXPECT_EQ(splash_delay(true, std::nullopt, t0), 0ns);
}

TEST(SplashSequenceTest, LanguageScript) {
  struct Case {
    const char* settings;
    std::string script;
  };
  // A lang that is missing or no string becomes "en"; a string is passed on unchecked, as "DE"
  // shows. It is written as a JSON string, and U+2028 stays escaped because older JavaScript
  // engines took it as a line end inside a literal.
  const Case cases[] = {
      {R"({"lang":"de"})", R"(window.__HMR_LANG = "de";)"},
      {R"({"lang":5})", R"(window.__HMR_LANG = "en";)"},
      {R"({"lang":"DE"})", R"(window.__HMR_LANG = "DE";)"},
      {"[]", R"(window.__HMR_LANG = "en";)"},
      {R"({"lang":"a\"b\\c"})", R"(window.__HMR_LANG = "a\"b\\c";)"},
      {R"({"lang":"x\u2028y"})", R"(window.__HMR_LANG = "x\u2028y";)"},
      {R"({"lang":"</script>"})", R"(window.__HMR_LANG = "</script>";)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splash_init_script(json::parse(c.settings)), c.script) << c.settings;
  }
}

TEST(SplashSequenceTest, SetupCreatesTheSplashWindowOnlyWhenWanted) {
  auto fake = std::make_shared<testing::FakeHost>();
  setup_app(commands::HostHandle(fake), json::parse(R"({"lang":"de"})"), true);
  ASSERT_EQ(fake->created.size(), 1u);
  const commands::WindowOptions& splash = fake->created[0];
  EXPECT_EQ(splash.label, "splash");
  EXPECT_EQ(splash.page, "splash.html");
  EXPECT_EQ(splash.width, 520);
  EXPECT_EQ(splash.height, 380);
  EXPECT_TRUE(splash.transparent && splash.always_on_top && splash.skip_taskbar && splash.centred);
  EXPECT_FALSE(splash.resizable || splash.decorated);
  EXPECT_EQ(splash.init_script, R"(window.__HMR_LANG = "de";)");

  // Without a splash, setup creates no window at all.
  auto without = std::make_shared<testing::FakeHost>();
  setup_app(commands::HostHandle(without), json::object(), false);
  EXPECT_TRUE(without->created.empty());
}

TEST(SplashSequenceTest, ShowMainCloseSplashIsIdempotent) {
  auto fake = std::make_shared<testing::FakeHost>();
  // operator[] adds the window with default values, which here means a hidden main window.
  fake->windows["main"];
  fake->windows["splash"].visible = true;
  commands::HostHandle host(fake);
  show_main_close_splash(host);
  // The second call must add nothing: one show, one focus and one close in total.
  show_main_close_splash(host);
  EXPECT_EQ(fake->windows["main"].calls, (std::vector<std::string>{"show", "focus"}));
  EXPECT_EQ(fake->closed, std::vector<std::string>{"splash"});
}

TEST(SplashSequenceTest, VisibleOrFailingMainIsLeftAlone) {
  auto fake = std::make_shared<testing::FakeHost>();
  fake->windows["main"].visible = true;
  show_main_close_splash(commands::HostHandle(fake));
  EXPECT_TRUE(fake->windows["main"].calls.empty());

  fake->windows["main"].visible = false;
  // When the visibility cannot be read, main is treated as if it were visible, so it is neither
  // shown nor focused again.
  fake->windows["main"].fail_visibility = true;
  show_main_close_splash(commands::HostHandle(fake));
  EXPECT_TRUE(fake->windows["main"].calls.empty());

  auto no_main = std::make_shared<testing::FakeHost>();
  // With no main window at all, the splash is still closed and does not stay on the screen.
  no_main->windows["splash"];
  show_main_close_splash(commands::HostHandle(no_main));
  EXPECT_EQ(no_main->closed, std::vector<std::string>{"splash"});
}

}  // namespace
}  // namespace hmr::app
