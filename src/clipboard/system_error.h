// Failure texts of the clipboard import, in the form the page shows for it:
// "OSError(<code>): <message>".
#pragma once

#include <string>

namespace hmr::clipboard {

// `code` is an errno value; the message is its English description, which
// does not change with the user's locale.
std::string system_error_text(int code);

}  // namespace hmr::clipboard
