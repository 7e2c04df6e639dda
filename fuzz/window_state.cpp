// .window-state.json on arbitrary file text through the real reader: every
// record kept has sizes and positions in range, a kept geometry fitted onto
// monitors lies inside the chosen work area, and what is written reads back
// as the same records.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/window_state.h"

namespace {

const std::string& state_file() {
  static const std::string path = [] {
    // In memory where there is such a folder: every run writes the file.
    std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    root += "/fuzz-window-state-XXXXXX";
    if (mkdtemp(root.data()) == nullptr) __builtin_trap();
    return root + "/.window-state.json";
  }();
  return path;
}

bool inside(const hmr::host::Rect& window, const hmr::host::Rect& area) {
  return window.x >= area.x && window.y >= area.y &&
         std::int64_t{window.x} + window.width <= std::int64_t{area.x} + area.width &&
         std::int64_t{window.y} + window.height <= std::int64_t{area.y} + area.height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hmr::host;
  {
    std::ofstream out(state_file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) __builtin_trap();
  }
  const std::vector<std::string> excluded = {"splash"};
  WindowStateStore store(state_file(), excluded);
  store.load();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const WindowStates states = parse_window_states(text, excluded);
  if (store.find("splash")) __builtin_trap();

  static const Rect kAreas[] = {{0, 27, 1920, 1053}, {1920, 0, 1280, 1024}};
  for (const auto& [label, geometry] : states) {
    if (store.find(label) != geometry) __builtin_trap();
    const Rect& b = geometry.bounds;
    if (b.width < 1 || b.height < 1 || b.x < -32768 || b.x > 32767 || b.y < -32768 ||
        b.y > 32767 || b.width > 32767 || b.height > 32767) {
      __builtin_trap();
    }
    const WindowGeometry fitted = clamp_geometry(geometry, kAreas, {480, 360});
    if (!inside(fitted.bounds, kAreas[0]) && !inside(fitted.bounds, kAreas[1])) __builtin_trap();
  }
  if (parse_window_states(serialise_window_states(states), excluded) != states) __builtin_trap();
  return 0;
}
