// settings.json on arbitrary file text through the real reader: whatever the
// file holds (any JSON type, wrong member types, huge numbers, deep nesting,
// broken UTF-8), loading never fails, the start-up decisions and the splash
// script come out, and a value that loads is written and read back unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/instance_mode.h"
#include "app/settings_file.h"
#include "app/splash_sequence.h"
#include "base/app_dirs.h"
#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/paths.h"

namespace {

// A folder of the fuzzer's own as the roaming folder, made once.
const std::string& settings_file() {
  static const std::string path = [] {
    // In memory where there is such a folder: every run writes the file.
    std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    root += "/fuzz-settings-XXXXXX";
    if (mkdtemp(root.data()) == nullptr) __builtin_trap();
    setenv("APPDATA", root.c_str(), 1);
    if (!hmr::base::create_directories(*hmr::base::roaming_app_dir())) __builtin_trap();
    return *hmr::app::settings_path();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(settings_file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) __builtin_trap();
  }
  const hmr::json settings = hmr::app::load_settings();
  (void)hmr::app::decide_instance_mode(false, settings);
  (void)hmr::app::splash_init_script(settings);
  (void)hmr::base::dump_compact(settings);
  if (!hmr::app::save_settings(settings)) __builtin_trap();
  if (hmr::app::load_settings() != settings) __builtin_trap();
  return 0;
}
