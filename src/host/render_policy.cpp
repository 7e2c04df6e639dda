#include "host/render_policy.h"

#include <cstdlib>
#include <cstring>

#include "base/unique_dir.h"

namespace hmr::host {

GlRenderer gl_renderer_from(int render_nodes, std::string_view libgl_always_software) {
  bool forced = !libgl_always_software.empty() && libgl_always_software != "0" &&
                libgl_always_software != "false";
  return render_nodes > 0 && !forced ? GlRenderer::hardware : GlRenderer::software;
}

GlRenderer detect_gl_renderer() {
  int nodes = 0;
  if (UniqueDir dri{opendir("/dev/dri")}) {
    while (dirent* entry = readdir(dri.get())) {
      if (std::strncmp(entry->d_name, "renderD", 7) == 0) ++nodes;
    }
  }
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return gl_renderer_from(nodes, software ? software : "");
}

void apply_render_policy(WebKitSettings* settings, GlRenderer renderer) {
  if (renderer == GlRenderer::software) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace hmr::host
