/*
 * Turns a transport request into one self-contained record and settles there, once, how it will be
 * answered. The URI is split at its first question mark: the path part gives the file path and
 * through it the table row, the query part gives what was asked, and row and query together select
 * the kind. All of this is text work, so a path that names no file still gets a kind.
 */
#include "media/media_request.h"

#include <algorithm>

#include "media/media_url.h"

namespace hmr::media {

namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

bool is_visible_ascii_or_tab(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

}  // namespace

std::optional<std::string_view> find_header(const HttpRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (equal_ignoring_ascii_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

MediaQuery parse_media_query(std::optional<std::string_view> query) {
  return MediaQuery{parse_thumb_width(query), parse_screen_box(query),
                    has_query_component(query, "cover")};
}

// The order of the tests is the precedence. For a.jpg, "w=200&s=800" gives kImageThumbnail because
// the width is tested before the box; for a.mp3, "s=800" alone still gives kStream because the box
// counts for images only.
MediaKind media_kind(const MediaType* type, const MediaQuery& query) {
  if (type == nullptr) return MediaKind::kRefused;
  const bool has_width = query.thumb_width.has_value();
  if (type->group != MediaGroup::kImage) {
    if (!has_width && !query.cover) return MediaKind::kStream;
    if (type->group != MediaGroup::kAudio) return MediaKind::kNoCover;
    return has_width ? MediaKind::kCoverThumbnail : MediaKind::kCover;
  }
  if (has_width) return MediaKind::kImageThumbnail;
  if (query.screen_box) return MediaKind::kScreenImage;
  return type->sent_as_stored ? MediaKind::kWholeImage : MediaKind::kTiffAsPng;
}

MediaKind media_kind(std::string_view file_path, const MediaQuery& query) {
  return media_kind(find_media_type(file_path), query);
}

MediaRequest make_media_request(const HttpRequest& request, MediaResponder responder) {
  MediaRequest media;
  const std::string_view uri = request.uri;
  const std::size_t question = uri.find('?');
  const std::string_view path = uri.substr(0, question);
  media.path = path.empty() ? std::string(1, '/') : std::string(path);
  if (question != std::string_view::npos) media.query = std::string(uri.substr(question + 1));
  const auto range = find_header(request, "range");
  // A value with any other byte leaves the range absent, so the request goes on as if the header
  // had not been sent.
  if (range && is_visible_ascii_or_tab(*range)) media.range = std::string(*range);
  media.file_path = decode_media_path(media.path);
  media.asks = parse_media_query(media.query);
  // Must follow the decoding: an extension written with percent signs is only recognised in the
  // decoded path.
  media.type = find_media_type(media.file_path);
  media.kind = media_kind(media.type, media.asks);
  media.responder = std::move(responder);
  return media;
}

}  // namespace hmr::media
