/* The web engine's own start-up floor: a bare GTK window with one web view,
 * made with the program's engine settings, that shows one picture fitted to
 * the window, as the program's viewer does. bench/startup.sh launches it
 * under window_watch beside the program.
 *
 *   engine_paint PICTURE
 *
 * With HMR_STARTUP_TRACE set it traces its stages to stderr as the program
 * does (src/host/startup_trace.h), under the program's stage names:
 *   startup-trace <CLOCK_MONOTONIC ms> <stage>
 *
 * What it shares with the program (src/host/render_policy.cpp,
 * gtk_host.cpp, window_factory.cpp): on software GL, EGL's drivers kept out
 * of this process and no compositing in the engine; an ephemeral web context
 * with the document viewer's cache model; autoplay without a gesture; the
 * main window's 1200 x 800 and its background #1e1f22. What it leaves out is
 * all the program's own: no application object or single-instance check, no
 * settings, media server, bridge or page bundle, no hidden window; the window
 * shows at once and the page is one <img> read from a file: URL.
 */
#define _GNU_SOURCE
#include <EGL/egl.h>
#include <dirent.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webkit2/webkit2.h>

static int tracing;

static void trace(const char* stage) {
  if (!tracing) return;
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  fprintf(stderr, "startup-trace %.1f %s\n", t.tv_sec * 1e3 + t.tv_nsec / 1e6, stage);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  static const char* const names[] = {"page load started", "page load redirected",
                                      "page load committed", "page load finished"};
  trace(names[event]);
}

static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  trace("main window mapped");
  return FALSE;
}

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)cr;
  (void)data;
  static int drawn;
  if (drawn || !gtk_widget_get_mapped(widget)) return FALSE;
  drawn = 1;
  trace("main view first draw");
  return FALSE;
}

/* As the program decides it: software GL without a DRM render node or when
 * Mesa is told to render in software. */
static int software_gl(void) {
  int nodes = 0;
  DIR* dri = opendir("/dev/dri");
  struct dirent* e;
  while (dri && (e = readdir(dri))) nodes += strncmp(e->d_name, "renderD", 7) == 0;
  if (dri) closedir(dri);
  const char* forced = getenv("LIBGL_ALWAYS_SOFTWARE");
  int forced_on = forced && *forced && strcmp(forced, "0") && strcmp(forced, "false");
  return nodes == 0 || forced_on;
}

/* The program's way of keeping EGL's drivers out of this process: the
 * dispatcher reads its driver list once, at the first EGL call. */
static void keep_egl_drivers_out(void) {
  if (getenv("__EGL_VENDOR_LIBRARY_DIRS") || getenv("__EGL_VENDOR_LIBRARY_FILENAMES")) return;
  setenv("__EGL_VENDOR_LIBRARY_DIRS", "/dev/null", 1);
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  unsetenv("__EGL_VENDOR_LIBRARY_DIRS");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: engine_paint PICTURE\n");
    return 2;
  }
  tracing = getenv("HMR_STARTUP_TRACE") != NULL;
  trace("main");
  int software = software_gl();
  if (software) keep_egl_drivers_out();
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "engine_paint: cannot open the display\n");
    return 2;
  }
  trace("gtk ready");
  char* uri = g_filename_to_uri(argv[1], NULL, NULL);
  if (!uri) {
    fprintf(stderr, "engine_paint: %s is not an absolute path\n", argv[1]);
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, NULL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "settings", settings, "website-policies", policies,
                                            NULL));
  g_object_unref(policies);
  g_object_unref(settings);
  GdkRGBA background = {0x1e / 255.0, 0x1f / 255.0, 0x22 / 255.0, 1};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  gtk_container_add(GTK_CONTAINER(window), view);

  char* html = g_strdup_printf(
      "<!doctype html><html><head><meta charset=\"utf-8\"><style>"
      "html,body{margin:0;height:100%%;background:#1e1f22;overflow:hidden}"
      "img{display:block;width:100%%;height:100%%;object-fit:contain}"
      "</style></head><body><img src=\"%s\"></body></html>",
      uri);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html, "file:///");
  g_free(html);
  g_free(uri);
  trace("main window made, page requested");
  if (tracing) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
    g_signal_connect(view, "draw", G_CALLBACK(on_draw), NULL);
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
