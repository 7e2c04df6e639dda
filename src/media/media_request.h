// One media request as serving needs it, copied out of the transport's HTTP
// request and read once: the file, what the query asks for and the kind of
// answer, which the dispatcher, the thumbnail pool and the serving code all go
// by. Owned by whoever serves it; moved between threads, never shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/media_response.h"
#include "media/media_types.h"

namespace hmr::media {

// The transport's request: its target (path and query, still encoded) and
// its headers in the order received. The body is never needed.
struct HttpRequest {
  std::string uri;
  std::vector<std::pair<std::string, std::string>> headers;
};

// How a request is answered, decided from its path and query in this order.
enum class MediaKind {
  kRefused,         // unsupported extension: 403
  kStream,          // mp3/mp4/mov without width or "cover": byte ranges
  kNoCover,         // mp4/mov with a width or "cover": empty 404
  kCoverThumbnail,  // mp3 with a width
  kCover,           // mp3 with "cover"
  kImageThumbnail,  // image with a width
  kScreenImage,     // image with a screen box and no width: reduced to the box
                    // when larger, else as kTiffAsPng or kWholeImage
  kTiffAsPng,       // tif/tiff without a width
  kWholeImage,      // any other image without a width
};

// What a media URL's query asks for.
struct MediaQuery {
  std::optional<std::uint32_t> thumb_width;  // "w=": the thumbnail box
  std::optional<std::uint32_t> screen_box;   // "s=": the viewer's reduced picture
  bool cover = false;                        // "cover"
};

MediaQuery parse_media_query(std::optional<std::string_view> query);

// The kind for a file of `type` (nullptr: unsupported).
MediaKind media_kind(const MediaType* type, const MediaQuery& query);
MediaKind media_kind(std::string_view file_path, const MediaQuery& query);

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
  // Read from the path and the query when the record is made; serving goes
  // by these alone.
  std::string file_path;
  MediaQuery asks;
  MediaKind kind = MediaKind::kRefused;
  // The extension's row (format, MIME type, failure status); nullptr exactly
  // when the kind is kRefused.
  const MediaType* type = nullptr;
  MediaResponder responder;
};

// Builds the record; `responder` moves into it.
MediaRequest make_media_request(const HttpRequest& request, MediaResponder responder);

// The value of the first header named `name` without regard to ASCII case.
std::optional<std::string_view> find_header(const HttpRequest& request, std::string_view name);

}  // namespace hmr::media
