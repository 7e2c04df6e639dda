/*
 * Merges two glibc malloc settings into a colon-separated GLIBC_TUNABLES value and writes it back
 * to the environment, which child processes inherit. A setting is matched by its name alone, so
 * merging twice adds nothing.
 */
#include "host/engine_allocator.h"

#include <cstdlib>
#include <string_view>

namespace hmr::host {

namespace {

// glibc's starting mmap threshold, and the trim threshold it pairs with it.
constexpr std::string_view kSettings[] = {
    "glibc.malloc.mmap_threshold=131072",
    "glibc.malloc.trim_threshold=262144",
};

bool names_setting(std::string_view tunables, std::string_view name) {
  while (!tunables.empty()) {
    const size_t end = tunables.find(':');
    std::string_view entry = tunables.substr(0, end);
    if (entry.substr(0, entry.find('=')) == name) return true;
    // The last entry has no colon after it. The loop must stop here: npos + 1 wraps to 0, so the
    // prefix removal would take nothing away and loop for ever.
    if (end == std::string_view::npos) break;
    tunables.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::string engine_malloc_tunables(const char* current) {
  std::string tunables = current ? current : "";
  for (std::string_view setting : kSettings) {
    if (names_setting(tunables, setting.substr(0, setting.find('=')))) continue;
    if (!tunables.empty()) tunables += ':';
    tunables += setting;
  }
  return tunables;
}

void set_engine_allocator() {
  const std::string tunables = engine_malloc_tunables(std::getenv("GLIBC_TUNABLES"));
  setenv("GLIBC_TUNABLES", tunables.c_str(), /*overwrite=*/1);
}

}  // namespace hmr::host
