/*
 * Classifies the machine's GL from its render nodes and one environment variable, then derives
 * from that result both the view's acceleration policy and the set-up of the process.
 */
#include "host/render_policy.h"

#include <EGL/egl.h>

#include <cstdlib>
#include <cstring>

#include "base/unique_dir.h"
#include "host/engine_allocator.h"

namespace hmr::host {

GlRenderer gl_renderer_from(int render_nodes, std::string_view libgl_always_software) {
  // With one node, "1" gives software, while "0", "false" or an empty value gives hardware.
  // Without nodes the variable makes no difference.
  bool forced = !libgl_always_software.empty() && libgl_always_software != "0" &&
                libgl_always_software != "false";
  return render_nodes > 0 && !forced ? GlRenderer::hardware : GlRenderer::software;
}

GlRenderer detect_gl_renderer() {
  int nodes = 0;
  // A directory that cannot be opened leaves the count at 0, which means software.
  if (base::UniqueDir dri{opendir("/dev/dri")}) {
    while (dirent* entry = readdir(dri.get())) {
      if (std::strncmp(entry->d_name, "renderD", 7) == 0) ++nodes;
    }
  }
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return gl_renderer_from(nodes, software ? software : "");
}

std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy_for(GlRenderer renderer) {
  if (renderer == GlRenderer::software) return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  return std::nullopt;
}

void configure_engine_for(GlRenderer renderer) {
  set_engine_allocator();
  if (renderer == GlRenderer::software) keep_egl_drivers_out();
}

bool keep_egl_drivers_out() {
  constexpr const char* kDriverDirs = "__EGL_VENDOR_LIBRARY_DIRS";
  constexpr const char* kDriverFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
  if (std::getenv(kDriverDirs) || std::getenv(kDriverFiles)) return false;
  // Never a directory, so no driver is found.
  setenv(kDriverDirs, "/dev/null", /*overwrite=*/1);
  // Made for its side effect, so the result is dropped. It must stay between setenv and unsetenv,
  // or the dispatcher would read the usual driver list.
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  unsetenv(kDriverDirs);
  return eglGetDisplay(EGL_DEFAULT_DISPLAY) == EGL_NO_DISPLAY;
}

}  // namespace hmr::host
