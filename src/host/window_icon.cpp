#include "host/window_icon.h"

#include <gtk/gtk.h>

#include "window_icon_pngs.h"

namespace hmr::host {

namespace {

PixbufPtr decode_png(std::span<const unsigned char> png) {
  struct LoaderUnref {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
  };
  GError* error = nullptr;
  std::unique_ptr<GdkPixbufLoader, LoaderUnref> loader(gdk_pixbuf_loader_new_with_type("png",
                                                                                      &error));
  if (!loader) {
    g_clear_error(&error);
    return nullptr;
  }
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error);
  // close() must run even after a failed write, or the loader warns when it is finalised.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  g_clear_error(&error);
  if (!written || !closed) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return nullptr;
  // The loader owns its image; keep our own reference beyond the loader's life.
  return PixbufPtr(GDK_PIXBUF(g_object_ref(pixbuf)));
}

}  // namespace

std::vector<PixbufPtr> load_window_icons() {
  std::vector<PixbufPtr> icons;
  for (const auto png : window_icon_data::kPngs) {
    if (PixbufPtr pixbuf = decode_png(png)) icons.push_back(std::move(pixbuf));
  }
  return icons;
}

bool set_default_window_icon() {
  const std::vector<PixbufPtr> icons = load_window_icons();
  if (icons.empty()) return false;
  GList* list = nullptr;
  for (const PixbufPtr& icon : icons) list = g_list_append(list, icon.get());
  // GTK takes its own references to the images; the list itself stays ours.
  gtk_window_set_default_icon_list(list);
  g_list_free(list);
  return true;
}

}  // namespace hmr::host
