/*
 * Opens the host's web context to WebDriver automation. When a session starts, the handler gives
 * it the application's name and version and connects a second handler, which answers a request for
 * a web view with the existing "main" view instead of a new one.
 */
#include "host/automation.h"

#include "host/gtk_host_internal.h"

namespace hmr::host {

void enable_automation(GtkHost& host) {
  WebKitWebContext* context = host.web_context();
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The host travels as a plain pointer through both handlers and no reference is taken, so it
  // must outlive these connections.
  g_signal_connect(
      context, "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "halvenmoor");
        webkit_application_info_set_version(info, 1, 2, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer host_ptr) -> WebKitWebView* {
                           // The session drives the program's own main view.
                           auto* self = static_cast<GtkHost*>(host_ptr);
                           return self->view("main");
                         }),
                         data);
      }),
      &host);
}

}  // namespace hmr::host
