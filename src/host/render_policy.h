// How the web engine draws, chosen once per process from the GL renderer the
// machine has. Called on the main thread before the first view is made.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace hmr::host {

// What the engine would composite with.
enum class GlRenderer { hardware, software };

// Software GL when no DRM render node exists or Mesa is told to render in
// software; `render_nodes` counts /dev/dri/renderD* entries.
GlRenderer gl_renderer_from(int render_nodes, std::string_view libgl_always_software);

// Looks at /dev/dri and the environment.
GlRenderer detect_gl_renderer();

// On software GL the engine's composited mode keeps several full-size GL
// buffers per layer (a 24 MP photo costs ~300 MB more), zooms a large picture
// at a few frames a second and drops video frames, so it is turned off there.
// With a GPU the engine keeps its own default (none).
std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy_for(GlRenderer renderer);

// Without compositing this process only copies the page's pixels from shared
// memory with cairo and needs no GL, yet the engine opens an EGL display here
// to look for a render node to hand the web process, and on software GL that
// starts Mesa's renderer and LLVM with it (about 25 MiB of the process, and
// some 50 ms of the start-up). Turning off GTK's GL visual (GDK_GL=disable)
// or the engine's buffer sharing (WEBKIT_DISABLE_DMABUF_RENDERER) changes
// nothing measurable on top of that, so the environment is left as it is
// (bench/engine-environment.sh measures each switch).
//
// Sets the allocator of the engine's processes (set_engine_allocator) and,
// on software GL, keeps EGL's drivers out of this process
// (keep_egl_drivers_out). It calls setenv, so it runs before the process
// starts its first thread, and before GTK opens the display.
void configure_engine_for(GlRenderer renderer);

// EGL's dispatcher reads its list of drivers once, at the first
// EGL call of the process. Making that call while the list is pointed at
// nothing leaves this process with no EGL display to open, and the engine
// then hands the web process no render node, as it would on a machine
// without one. The web process, started later with the environment as it
// was, opens its own EGL display as before. Nothing changes when the user has
// chosen the drivers. Returns whether this process is now without them.
// (The engine's own way round the search, a device named in
// WEBKIT_WEB_RENDER_DEVICE_FILE, also skips its watch of GTK's settings: the
// page would then no longer see the dark theme.)
bool keep_egl_drivers_out();

}  // namespace hmr::host
