/*
 * Assembles the start-up configuration as one value, from identity constants, fixed window
 * settings, the caller's assets and the grant list that page_grants() returns.
 */
#include "config/app_context.h"

#include "identity.h"

namespace hmr {

host::AppContext build_generated_context(std::span<const host::PageAsset> assets) {
  host::AppContext context;
  context.identifier = APP_IDENTIFIER;
  context.package = {PRODUCT_TITLE, APP_VERSION, "Tarqel Software",
                     "Tarqel Halvenmoor \u2013 small, fast image viewer", PACKAGE_NAME};
  host::WindowConfig& main = context.main_window;
  // page_grants() lists its rights under this same label, so change both together or the window
  // matches no grant.
  main.label = "main";
  main.page = "index.html";
  main.title = PRODUCT_TITLE;
  main.width = 1200;
  main.height = 800;
  main.min_width = 480;
  main.min_height = 360;
  main.visible = false;  // shown by the splash sequence
  // The dark palette's background, until the page paints.
  main.background[0] = 0x1e;
  main.background[1] = 0x1f;
  main.background[2] = 0x22;
  main.background[3] = 0xff;
  context.assets = assets;
  context.grants = page_grants();
  return context;
}

}  // namespace hmr
