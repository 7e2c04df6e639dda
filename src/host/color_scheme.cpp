/*
 * Keeps GTK's dark-theme setting equal to the page's theme when one is set, and otherwise to the
 * desktop's preference. Two static values hold those inputs, and apply() combines them after a
 * change to either. The desktop value starts from GtkSettings, then comes from the portal's reply
 * and its change signal, both through take_scheme(). follow_desktop_color_scheme() must run before
 * set_page_theme(), because it reads the same property that apply() writes and would take a page
 * theme for the desktop's.
 */
#include "host/color_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace hmr::host {
namespace {

// Main thread only.
bool desktop_prefers_dark = false;
// Empty follows the desktop, "dark" is dark, and other text counts as light.
std::string page_theme;

void apply() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean dark = page_theme.empty() ? desktop_prefers_dark : page_theme == "dark";
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  // Setting even the same value makes GTK load its theme again: 20-25 ms
  // of the main thread, at every start.
  if (dark != current) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

// color-scheme: 1 prefers dark, 2 prefers light, 0 no preference.
void take_scheme(GVariant* value) {
  // Takes over the caller's reference to value. Each pass strips one variant wrapper: a number
  // inside two wrappers comes out after two passes, a bare one needs none.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    desktop_prefers_dark = g_variant_get_uint32(value) == 1;
    apply();
  }
  if (value) g_variant_unref(value);
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  if (g_strcmp0(space, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    take_scheme(value);
  } else if (value) {
    g_variant_unref(value);
  }
}

}  // namespace

void follow_desktop_color_scheme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings) {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    desktop_prefers_dark = dark;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  g_dbus_connection_signal_subscribe(bus, "org.freedesktop.portal.Desktop",
                                     "org.freedesktop.portal.Settings", "SettingChanged",
                                     "/org/freedesktop/portal/desktop", nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
  // Asked after subscribing, so a change in between is not missed. The call does not block the
  // start; on an error or after 2000 ms the value read from GtkSettings stays.
  g_dbus_connection_call(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (!reply) return;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        take_scheme(value);
      },
      nullptr);
  g_object_unref(bus);
}

void set_page_theme(const std::string& theme) {
  page_theme = theme;
  apply();
}

}  // namespace hmr::host
