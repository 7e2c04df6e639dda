// Which URLs the opener hands to the system's handler: web addresses (http, https), mail
// addresses (mailto) and telephone numbers (tel). Everything else is refused, among it file: and
// ftp:, script and data URLs, and the store scheme of another platform, which has no handler here.
// The same rule serves the page's open-URL operation and links that leave the page (a link with a
// new-window target, or clicked with Ctrl or Shift).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace hmr::host {

// The scheme of an absolute URI: the text before the first ":" when it follows the URI grammar
// (a letter, then letters, digits, "+", "-" or "."), lower-cased since schemes compare without
// regard to case. Nothing when the text does not start with a scheme. Pure; any thread.
std::optional<std::string> uri_scheme(std::string_view url);

// True when the opener may hand `url` to the system: the scheme is mailto or tel, or it is http or
// https followed by "//". A URL holding a control character is refused whatever its scheme, since
// no URI contains one and a launcher might split or cut the text there.
bool may_open_url(std::string_view url);

}  // namespace hmr::host
