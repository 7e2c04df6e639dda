// Serving one media request: the URL's path back to a file, the kind of
// answer (stream, cover, thumbnail, reduced or whole image, TIFF as PNG), and one
// response for every outcome. Runs on the thread that calls it (a request's
// own thread or a thumbnail worker) and blocks it for the file and image work.
#pragma once

#include <cstdint>
#include <optional>

#include "media/media_request.h"

namespace hmr::media {

inline constexpr const char* kUnsupportedText = "Kein unterstuetztes Dateiformat";
inline constexpr const char* kImageUnreadableText = "Bild konnte nicht gelesen werden";

// Consumes `request` and answers through its responder exactly once.
// `piece_cap` limits a stream piece (see serve_byte_range); the media server
// passes none.
void serve_media_request(MediaRequest request,
                         std::optional<std::uint64_t> piece_cap = std::nullopt);

}  // namespace hmr::media
