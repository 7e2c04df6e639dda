// Which host operations the page may call, per window label. The program's
// own commands need no grant; "splash" gets no host operation at all.
#include "config/app_context.h"

namespace hmr {

std::vector<host::WindowGrant> page_grants() {
  return {
      {"main",
       {"app.version", "window.set_title", "window.set_theme", "window.is_fullscreen",
        "window.set_fullscreen", "window.report_workspace", "window.release_memory",
        "dialog.open", "dialog.ask", "opener.reveal"}},
  };
}

}  // namespace hmr
