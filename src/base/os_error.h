// Operating-system failures as the user sees them: "<message> (os error <code>)".
#pragma once

#include <string>

#include "base/result.h"

namespace hmr::base {

// The English strerror description of `code` followed by " (os error <code>)".
std::string os_error_text(int code);

// Error{os_error_text(errno)}, for the failure that just happened.
Error last_os_error();

}  // namespace hmr::base
