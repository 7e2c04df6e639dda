#include "clipboard/system_error.h"

#include <cstring>

namespace hmr::clipboard {

std::string system_error_text(int code) {
  const char* description = strerrordesc_np(code);
  std::string message;
  if (description != nullptr) {
    message = description;
  } else {
    message = code == 0 ? "Success" : "Operation failed";
  }
  // A system's line end never belongs in a one-line message.
  message = message.substr(0, message.find_first_of("\r\n"));
  return "OSError(" + std::to_string(code) + "): " + message;
}

}  // namespace hmr::clipboard
