// The program's extension in the engine's web process: gives the memory
// back that the engine keeps for pages no longer shown, when the program
// asks (a window's workspace emptied), and guards the engine's video output
// (video_sink_guard.h) once the page is about to play its first medium.
//
// After fifty photos shown and closed the web process keeps decoded
// pictures, style and font caches, compiled code and free heap pages that
// nothing frees while the engine sees no memory pressure; and the engine
// offers no public way to say that the page is now empty. Its own handler
// for critical memory pressure frees them, so the extension looks that
// handler up at run time, by the mangled names of this engine's build
// (they name the argument types, so another signature is not found), and
// does nothing where they are missing.
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include "host/engine_extension/engine_messages.h"
#include "host/engine_extension/video_sink_guard.h"

namespace {

// WTF::MemoryPressureHandler::singleton() and
// WTF::MemoryPressureHandler::releaseMemory(Critical, Synchronous), whose
// two enums are bool-sized (No = 0, Yes = 1).
using PressureHandlerSingleton = void* (*)();
using ReleaseMemory = void (*)(void* handler, bool critical, bool synchronous);

struct PressureHandler {
  PressureHandlerSingleton singleton = nullptr;
  ReleaseMemory release = nullptr;
};

PressureHandler find_pressure_handler() {
  PressureHandler found;
  found.singleton = reinterpret_cast<PressureHandlerSingleton>(
      dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
  found.release = reinterpret_cast<ReleaseMemory>(dlsym(
      RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
  return found;
}

// Frees what critical memory pressure frees, now: the decoded pictures and
// caches of the memory cache, style and font caches, compiled code, a full
// garbage collection, and the allocator's free pages.
bool release_engine_memory() {
  static const PressureHandler handler = find_pressure_handler();
  if (!handler.singleton || !handler.release) return false;
  handler.release(handler.singleton(), /*critical=*/true, /*synchronous=*/true);
  return true;
}

gboolean on_user_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), hmr::host::kReleaseMemoryMessage) != 0) {
    return FALSE;
  }
  const bool released = release_engine_memory();
  webkit_user_message_send_reply(
      message,
      webkit_user_message_new(hmr::host::kReleaseMemoryMessage, g_variant_new_boolean(released)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

void prepare_playback(gpointer) { hmr::host::guard_engine_video_sinks(); }

// The page calls the function before it gives its media element a source.
// The guard is not started with the process: GStreamer costs a web process
// some 4 MiB, and most never play anything.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* function =
      jsc_value_new_function(context, hmr::host::kPreparePlaybackFunction, G_CALLBACK(prepare_playback),
                             nullptr, nullptr, G_TYPE_NONE, 0);
  jsc_value_object_set_property(global, hmr::host::kPreparePlaybackFunction, function);
  g_object_unref(function);
  g_object_unref(global);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
