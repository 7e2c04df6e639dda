/*
 * Pins the identity, the main window and the page grants built into the application against
 * literal values, so that an unintended change to one of them fails here.
 */
#include "config/app_context.h"

#include <gio/gio.h>
#include <algorithm>
#include <gtest/gtest.h>

#include "identity.h"

namespace hmr::app {
namespace {

TEST(AppContextTest, IdentityAndMainWindow) {
  host::AppContext context = build_generated_context({});
  EXPECT_EQ(std::string(APP_IDENTIFIER).size(), 30u);
  EXPECT_TRUE(g_application_id_is_valid(APP_IDENTIFIER));
  EXPECT_EQ(context.identifier, APP_IDENTIFIER);
  EXPECT_EQ(context.package.name, "Tarqel Halvenmoor");
  EXPECT_EQ(context.package.version, "1.2.0");
  EXPECT_EQ(context.package.description, "Tarqel Halvenmoor \u2013 small, fast image viewer");
  // The size counts UTF-8 bytes: the text has 44 characters and its dash takes three bytes, which
  // gives 46.
  EXPECT_EQ(context.package.description.size(), 46u);
  EXPECT_EQ(context.package.package_name, "tarqel-halvenmoor");
  const host::WindowConfig& main = context.main_window;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "Tarqel Halvenmoor");
  EXPECT_EQ(std::pair(main.width, main.height), std::pair(1200, 800));
  EXPECT_EQ(std::pair(main.min_width, main.min_height), std::pair(480, 360));
  EXPECT_FALSE(main.visible);
  // The four colour bytes are copied into a vector because a bare array would be compared by
  // address and not by content.
  EXPECT_EQ(std::vector<int>(main.background, main.background + 4),
            (std::vector<int>{0x1e, 0x1f, 0x22, 0xff}));
}

TEST(AppContextTest, OnlyMainHasHostOperations) {
  std::vector<host::WindowGrant> grants = page_grants();
  // An ASSERT, since the lines below index grants[0] and must not run on an empty list.
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(grants[0].label, "main");
  // Checks that these operations are present; further ones in the grant would not fail the test.
  for (const char* op : {"window.set_title", "window.set_theme", "window.is_fullscreen",
                         "window.set_fullscreen", "window.report_workspace", "window.release_memory",
                         "dialog.open", "dialog.ask", "opener.reveal", "app.version"}) {
    EXPECT_NE(std::find(grants[0].operations.begin(), grants[0].operations.end(), op),
              grants[0].operations.end())
        << op;
  }
}

}  // namespace
}  // namespace hmr::app
