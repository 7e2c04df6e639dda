#include "base/os_error.h"

#include <cerrno>
#include <cstring>

namespace hmr::base {

std::string os_error_text(int code) {
  // strerrordesc_np is locale-independent, so the text does not change with
  // the user's LANG (GTK sets the locale from the environment).
  const char* description = strerrordesc_np(code);
  std::string text = description ? description : "Unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

Error last_os_error() { return Error{os_error_text(errno)}; }

}  // namespace hmr::base
