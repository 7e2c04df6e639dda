/*
 * Checks the embedded icons from decoding to use: their sizes and pixel format, the transparent
 * corners of the largest, and their hand-over to GTK as default icons. Only the last test needs a
 * display and is skipped without one.
 */
#include "host/window_icon.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace hmr::host {
namespace {

// Valid only for 8-bit RGBA, where alpha is the fourth byte of a pixel. Rows may be padded, so the
// row stride is used and not width times 4.
uint8_t alpha_at(GdkPixbuf* pixbuf, int x, int y) {
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  return pixels[y * gdk_pixbuf_get_rowstride(pixbuf) + x * 4 + 3];
}

TEST(WindowIcon, EveryEmbeddedSizeDecodesAsSquareRgba) {
  const std::vector<PixbufPtr> icons = load_window_icons();
  const std::vector<int> expected_sizes = {16, 24, 32, 48, 64, 256};
  ASSERT_EQ(icons.size(), expected_sizes.size());
  for (size_t i = 0; i < icons.size(); ++i) {
    GdkPixbuf* icon = icons[i].get();
    SCOPED_TRACE(expected_sizes[i]);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), expected_sizes[i]);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), expected_sizes[i]);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    EXPECT_EQ(gdk_pixbuf_get_n_channels(icon), 4);
    EXPECT_EQ(gdk_pixbuf_get_bits_per_sample(icon), 8);
  }
}

TEST(WindowIcon, LargeIconIsRoundedSquareOnTransparentGround) {
  const std::vector<PixbufPtr> icons = load_window_icons();
  ASSERT_FALSE(icons.empty());
  // The icons come in ascending size, so the last is the largest.
  GdkPixbuf* large = icons.back().get();
  ASSERT_EQ(gdk_pixbuf_get_width(large), 256);
  EXPECT_EQ(alpha_at(large, 0, 0), 0);      // outside the rounded corner
  EXPECT_EQ(alpha_at(large, 255, 255), 0);
  EXPECT_EQ(alpha_at(large, 128, 128), 255);  // inside the square
}

TEST(WindowIcon, BecomesTheDefaultIconInEverySize) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  ASSERT_TRUE(set_default_window_icon());
  GList* list = gtk_window_get_default_icon_list();
  EXPECT_EQ(g_list_length(list), 6u);
  // Every image is still alive after our own references are gone.
  for (GList* item = list; item != nullptr; item = item->next) {
    EXPECT_TRUE(GDK_IS_PIXBUF(item->data));
  }
  // Only the list cells are the caller's to free; the images still belong to GTK.
  g_list_free(list);
}

}  // namespace
}  // namespace hmr::host
