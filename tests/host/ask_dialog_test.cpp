/*
 * Builds an ask dialog for each kind of question and reads its message type, icon and title back
 * through GTK, then shows it and measures the width it was given. Without an X display the test
 * skips itself.
 */
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "host/dialogs.h"

namespace hmr::host {
namespace {

// The icon name and visibility of the box's image, "" without one.
std::string shown_icon(GtkWidget* dialog) {
  // GTK 3 marks this getter as deprecated, so the warning is silenced for this one call.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* image = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(dialog));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (!GTK_IS_IMAGE(image) || !gtk_widget_get_visible(image)) return "";
  // The name stays null when the image holds something other than a named icon, and a std::string
  // must not be built from null.
  const gchar* name = nullptr;
  gtk_image_get_icon_name(GTK_IMAGE(image), &name, nullptr);
  return name ? name : "";
}

TEST(AskDialogTest, ShowsTheIconOfItsKindTheTitleAndAReadableWidth) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "GTK cannot open the display";
  const struct {
    const char* kind;
    GtkMessageType type;
    const char* icon;
  } kinds[] = {
      {"warning", GTK_MESSAGE_WARNING, "dialog-warning"},
      {"error", GTK_MESSAGE_ERROR, "dialog-error"},
      {"info", GTK_MESSAGE_INFO, "dialog-information"},
      {"", GTK_MESSAGE_QUESTION, "dialog-question"},
  };
  for (const auto& k : kinds) {
    GtkWidget* dialog =
        new_ask_dialog(nullptr, {"Open 9 new windows?", "Tarqel Halvenmoor", k.kind, "Yes", "No"});
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "message-type", &type, nullptr);
    EXPECT_EQ(type, k.type) << k.kind;
    EXPECT_EQ(shown_icon(dialog), k.icon) << k.kind;
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Tarqel Halvenmoor");
    // The width is only meaningful once the dialog is shown and the pending events have laid it
    // out.
    gtk_widget_show(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    EXPECT_GE(gtk_widget_get_allocated_width(dialog), 360) << k.kind;
    gtk_widget_destroy(dialog);
  }
}

}  // namespace
}  // namespace hmr::host
