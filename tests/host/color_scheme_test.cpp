#include "host/color_scheme.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace hmr::host {
namespace {

void count_change(GObject*, GParamSpec*, gpointer changes) { ++*static_cast<int*>(changes); }

// Every change of the preference makes GTK load its theme again, which costs
// the main thread 20-25 ms; the page names its theme at every start.
TEST(PageThemeTest, OnlyARealChangeReachesGtk) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "GTK cannot open the display";
  GtkSettings* settings = gtk_settings_get_default();
  ASSERT_NE(settings, nullptr);
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  int changes = 0;
  gulong handler = g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                                    G_CALLBACK(count_change), &changes);
  const struct {
    const char* theme;
    bool dark;
    int changes;
  } steps[] = {
      {"light", false, 0},  // already light
      {"dark", true, 1},
      {"dark", true, 1},
      {"", false, 2},  // back to the desktop, which prefers light here
      {"", false, 2},
  };
  for (const auto& step : steps) {
    set_page_theme(step.theme);
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    EXPECT_EQ(static_cast<bool>(dark), step.dark) << "theme \"" << step.theme << '"';
    EXPECT_EQ(changes, step.changes) << "theme \"" << step.theme << '"';
  }
  g_signal_handler_disconnect(settings, handler);
}

}  // namespace
}  // namespace hmr::host
