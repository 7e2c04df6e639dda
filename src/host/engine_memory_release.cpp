/*
 * Asks the page's web process to release memory and answers the caller with the boolean that comes
 * back; it also picks the folder the extension is loaded from. The responder crosses the
 * asynchronous call as a heap pointer in the callback's user data.
 */
#include "host/engine_memory_release.h"

#include <unistd.h>

#include <memory>

#include "base/paths.h"
#include "host/engine_extension/engine_messages.h"
#include "host/startup_trace.h"

namespace hmr::host {

namespace {

void on_release_answered(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes back ownership of the responder that release_engine_memory allocated with new, so it is
  // freed on return.
  std::unique_ptr<commands::Responder> responder(static_cast<commands::Responder*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
  bool released = false;
  if (reply) {
    GVariant* answer = webkit_user_message_get_parameters(reply);
    // The type is checked before the read, since g_variant_get_boolean accepts only a boolean; a
    // reply without one counts as not released.
    released = answer && g_variant_is_of_type(answer, G_VARIANT_TYPE_BOOLEAN) &&
               g_variant_get_boolean(answer);
    g_object_unref(reply);
  }
  // Without the extension, or without the engine's means, only the memory stays.
  if (error) g_error_free(error);
  trace_startup(released ? "engine memory released" : "engine memory not released");
  responder->resolve(released);
}

}  // namespace

void release_engine_memory(WebKitWebView* view, commands::Responder responder) {
  trace_startup("engine memory release asked");
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(kReleaseMemoryMessage, nullptr), nullptr,
      on_release_answered, new commands::Responder(std::move(responder)));
}

std::string engine_extension_folder() {
  const std::string beside = base::beside_program(kEngineExtensionFolder);
  // A folder needs search permission (X_OK) besides read permission before files in it can be
  // opened.
  if (!beside.empty() && ::access(beside.c_str(), R_OK | X_OK) == 0) return beside;
  return HMR_ENGINE_EXTENSION_INSTALLED;
}

}  // namespace hmr::host
