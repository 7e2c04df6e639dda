// Serving one media request: the URL's path back to a file, the kind of
// answer (stream, cover, thumbnail, whole image, TIFF as PNG), and one
// response for every outcome. Runs on the thread that calls it (a request's
// own thread or a thumbnail worker) and blocks it for the file and image work.
#pragma once

#include <cstdint>
#include <optional>

#include "media/media_request.h"

namespace hmr::media {

inline constexpr const char* kUnsupportedText = "Kein unterstuetztes Dateiformat";
inline constexpr const char* kImageUnreadableText = "Bild konnte nicht gelesen werden";

// How a request is answered, decided from its path and query in this order.
enum class MediaKind {
  kRefused,         // unsupported extension: 403
  kStream,          // mp3/mp4/mov without width or "cover": byte ranges
  kNoCover,         // mp4/mov with a width or "cover": empty 404
  kCoverThumbnail,  // mp3 with a width
  kCover,           // mp3 with "cover"
  kImageThumbnail,  // image with a width
  kTiffAsPng,       // tif/tiff without a width
  kWholeImage,      // any other image without a width
};

MediaKind media_kind(std::string_view file_path, std::optional<std::string_view> query);

// Consumes `request` and answers through its responder exactly once.
// `piece_cap` limits a stream piece (see serve_byte_range); the media server
// passes none.
void serve_media_request(MediaRequest request,
                         std::optional<std::uint64_t> piece_cap = std::nullopt);

}  // namespace hmr::media
