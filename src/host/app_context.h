// The application context: the fixed values the program runs under. Built
// once at start-up and read by the host.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/page_assets.h"

namespace hmr::host {

struct WindowConfig {
  std::string label;
  std::string page;  // asset path, "index.html"
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool visible = true;
  uint8_t background[4] = {0, 0, 0, 255};  // RGBA until the page paints
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The host operations one window label may call.
struct WindowGrant {
  std::string label;
  std::vector<std::string> operations;
};

struct AppContext {
  std::string identifier;
  PackageInfo package;
  WindowConfig main_window;
  std::span<const PageAsset> assets;
  std::vector<WindowGrant> grants;
};

}  // namespace hmr::host
