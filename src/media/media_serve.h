// Serving one media request as make_media_request read it: by its kind
// (stream, cover, thumbnail, reduced or whole image, TIFF as PNG), one
// response for every outcome. Runs on the thread that calls it (a request's
// own thread or a thumbnail worker) and blocks it for the file and image work.
#pragma once

#include "media/media_request.h"

namespace hmr::media {

inline constexpr const char* kUnsupportedText = "Kein unterstuetztes Dateiformat";

// Consumes `request` and answers through its responder exactly once, going
// by what make_media_request read: its kind, and its type's MIME type and
// failure status.
void serve_media_request(MediaRequest request);

}  // namespace hmr::media
