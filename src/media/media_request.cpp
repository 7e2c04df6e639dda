#include "media/media_request.h"

#include <algorithm>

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

MediaRequest make_media_request(const HttpRequest& request, MediaResponder responder) {
  MediaRequest media;
  const std::string_view uri = request.uri;
  const std::size_t question = uri.find('?');
  const std::string_view path = uri.substr(0, question);
  media.path = path.empty() ? std::string(1, '/') : std::string(path);
  if (question != std::string_view::npos) media.query = std::string(uri.substr(question + 1));
  const auto range = find_header(request, "range");
  if (range && is_visible_ascii_or_tab(*range)) media.range = std::string(*range);
  media.responder = std::move(responder);
  return media;
}

}  // namespace hmr::media
