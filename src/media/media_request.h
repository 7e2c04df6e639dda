// One media request as serving needs it, copied out of the transport's HTTP
// request. Owned by whoever serves it; moved between threads, never shared.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/media_response.h"

namespace hmr::media {

// The transport's request: its target (path and query, still encoded) and
// its headers in the order received. The body is never needed.
struct HttpRequest {
  std::string uri;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct MediaRequest {
  // The URI's path, still percent-encoded, with its leading "/", without the
  // query; "/" when the URI's path is empty.
  std::string path;
  // Everything after the first "?"; absent without a "?", empty when the "?"
  // ends the URI.
  std::optional<std::string> query;
  // The first "range" header (any case), only when every byte is visible
  // ASCII or a tab.
  std::optional<std::string> range;
  MediaResponder responder;
};

// Builds the record; `responder` moves into it.
MediaRequest make_media_request(const HttpRequest& request, MediaResponder responder);

// The value of the first header named `name` without regard to ASCII case.
std::optional<std::string_view> find_header(const HttpRequest& request, std::string_view name);

}  // namespace hmr::media
