/*
 * Puts together a GTK window and the WebKit view inside it, and decides which navigations that
 * view may follow. build_window prepares the window, creates the view, connects the handlers,
 * registers the pair with the host, and lets the window-state store apply a kept geometry before
 * it starts the page load. From then on the two are tied together: a close signal from the view
 * destroys the window, and on_decide_policy is asked about the view's navigations.
 */
#include "host/window_factory.h"

#include "base/paths.h"
#include "host/bridge.h"
#include "host/dialogs.h"
#include "host/engine_restart.h"
#include "host/file_drop.h"
#include "host/fullscreen.h"
#include "host/gtk_host_internal.h"
#include "host/opener.h"
#include "host/render_policy.h"
#include "host/window_geometry.h"

namespace hmr::host {
namespace {

// Only the program's own pages are shown in a view. Links that leave the page
// go to the system's handler when the opener allows them; every other
// navigation (file: drops, other sites, new windows) is refused.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // A response decision is not a navigation decision, so the cast below would not fit it. FALSE
  // leaves it to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  // Asked before the origin test, so a link this call claims is neither loaded in the view nor
  // handed to the external opener.
  if (!new_window && follow_engine_stopped_link(view, uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A click with a modifier key held, such as Ctrl, fails this test even on one of the program's
  // pages and goes on to the external opener below.
  if (!new_window && (is_app_origin_uri(uri) || g_strcmp0(uri, "about:blank") == 0) &&
      !webkit_navigation_action_get_modifiers(action)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // For a view that sits in no window, GTK returns the topmost widget it finds, which may be the
  // view itself, hence the type check before the cast.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  open_link_externally(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, action, new_window);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Centres within the work area, so panels are left out of the sum. With an area of 1920x1040 at
// (0, 32), an 800x600 window moves to x = 0 + 1120 / 2 = 560 and y = 32 + 440 / 2 = 252.
void centre_on_primary(GtkWindow* window, int width, int height) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display may have no monitor marked as primary; the first one then stands in.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return;
  }
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

}  // namespace

Status build_window(GtkHost& host, const commands::WindowOptions& options,
                    const WindowConfig* main_config) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!widget) return Error{"cannot create a window"};
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, options.title.c_str());
  // Only a starting value: keep_window_geometry replaces it when a size is kept for this label,
  // and otherwise reads it back as the first geometry.
  gtk_window_set_default_size(window, options.width, options.height);
  gtk_window_set_resizable(window, options.resizable);
  gtk_window_set_decorated(window, options.decorated);
  if (options.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
  }
  if (options.always_on_top) gtk_window_set_keep_above(window, TRUE);
  if (options.splash_hint) gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  if (options.transparent) {
    // The visual has to be chosen before the window is realised. Without an RGBA visual the window
    // keeps its default one.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
      gtk_widget_set_visual(widget, visual);
    }
    // Stops GTK from painting the theme's background behind the view.
    gtk_widget_set_app_paintable(widget, TRUE);
  }
  if (main_config && main_config->min_width > 0) {
    GdkGeometry hints{};
    hints.min_width = main_config->min_width;
    hints.min_height = main_config->min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, host.options().automation);
  // With no policy for this renderer, WebKit's own default stays in force.
  if (auto policy = acceleration_policy_for(host.gl_renderer())) {
    webkit_settings_set_hardware_acceleration_policy(settings, *policy);
  }
  // Playback must start without a click, sound included.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // The context, content manager, website policies and automation flag can only be given at
  // construction, so they are passed here and not set afterwards.
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context(), "user-content-manager", manager,
      "settings", settings, "website-policies", policies, "is-controlled-by-automation",
      host.options().automation ? TRUE : FALSE, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
  attach_bridge(host, view, manager);
  // The view holds its own reference by now; this drops the one from the constructor, which
  // attach_bridge still had the use of.
  g_object_unref(manager);

  GdkRGBA background{0, 0, 0, 0};
  if (main_config) {
    // GDK wants channels from 0 to 1, so a configured byte of 51 becomes 0.2.
    background = {main_config->background[0] / 255.0, main_config->background[1] / 255.0,
                  main_config->background[2] / 255.0, main_config->background[3] / 255.0};
  }
  if (main_config || options.transparent) webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  attach_file_drop(view);
  report_fullscreen_changes(window, view);
  attach_script_dialogs(view);
  // WebDriver closes its browsing contexts through the view.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), widget);

  gtk_container_add(GTK_CONTAINER(window), view_widget);
  gtk_widget_show(view_widget);
  host.register_window(options.label, window, view);
  // Must come before keep_window_geometry, whose move to a kept corner then overrides the
  // centring.
  if (options.centred) centre_on_primary(window, options.width, options.height);
  if (WindowStateStore* store = host.window_states()) {
    Size min_size{main_config ? main_config->min_width : 0, main_config ? main_config->min_height : 0};
    keep_window_geometry(*store, options.label, window, min_size);
  }

  std::string page = options.page == "index.html" ? "" : options.page;
  std::string page_uri = std::string(kAppOrigin) + "/" + page;
  // The init script too: the watch hands it, with what the page showed, to every later load.
  watch_engine(host, view, page_uri, options.init_script);
  // The load starts after the handlers are connected, so the first navigation already passes
  // through on_decide_policy.
  webkit_web_view_load_uri(view, page_uri.c_str());
  bool visible = main_config ? main_config->visible : true;
  if (visible) gtk_widget_show(widget);
  return ok_status();
}

}  // namespace hmr::host
