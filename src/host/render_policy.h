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

// Without compositing the engine has no GL buffers to hand between its
// processes, yet setting up that sharing starts a GL context on Mesa's
// software renderer, which compiles with LLVM, while the web context is made:
// 150-250 ms of the start-up. On software GL this turns the sharing off
// through the engine's environment, unless the user has set that variable.
// It calls setenv, so it runs before the process starts its first thread.
void configure_engine_for(GlRenderer renderer);

}  // namespace hmr::host
