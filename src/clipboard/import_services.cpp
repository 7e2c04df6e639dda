// The import's real services, apart from the reading logic so that the logic
// is tested with replacements.
#include <sys/stat.h>

#include "clipboard/clipboard_reader.h"
#include "clipboard/pasted_image_store.h"
#include "clipboard/picture_to_png.h"

namespace hmr::clipboard {

ClipboardImportServices default_import_services() {
  ClipboardImportServices services;
  services.to_png = &picture_to_png;
  services.save = [](std::string_view name, std::string_view bytes) {
    return save_pasted_image(name, bytes);
  };
  services.path_exists = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  };
  return services;
}

}  // namespace hmr::clipboard
