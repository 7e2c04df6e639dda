// A "qv" request on arbitrary URIs and "range" headers: the request record,
// the file path decoded from the URI's path, the thumbnail width, the reduced
// picture's box and the "cover" component of its query, the kind of answer
// and the lane they lead to, and the extension's type serving goes by.
//
// Input: the URI, then optionally a NUL byte and a "range" header value.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "media/media_dispatch.h"
#include "media/media_request.h"
#include "media/media_serve.h"
#include "media/media_types.h"
#include "media/media_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hmr::media;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  HttpRequest http;
  http.uri = std::string(input.substr(0, nul));
  if (nul != std::string_view::npos) http.headers.emplace_back("Range", input.substr(nul + 1));

  MediaRequest request = make_media_request(http, MediaResponder{});
  if (request.path.empty() || request.path.find('?') != std::string::npos) __builtin_trap();
  if (request.range) {
    for (char c : *request.range) {
      if (c != '\t' && (c < 0x20 || c > 0x7E)) __builtin_trap();
    }
  }
  // The request reads its path and query once; what it read must hold.
  if (request.file_path != decode_media_path(request.path)) __builtin_trap();
  // Valid UTF-8 between the NUL bytes that opening refuses.
  std::string_view rest = request.file_path;
  while (true) {
    const std::size_t cut = rest.find('\0');
    const std::string_view piece = rest.substr(0, cut);
    if (!g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr)) __builtin_trap();
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (auto width = request.asks.thumb_width; width && (*width < 16 || *width > 1024)) {
    __builtin_trap();
  }
  if (auto box = request.asks.screen_box;
      box && (*box < kScreenBoxMin || *box > kScreenBoxMax)) {
    __builtin_trap();
  }
  // The pool takes decoding work only: never a stream, which would hold a worker.
  if (media_lane(request) == MediaLane::kThumbnailPool && request.kind == MediaKind::kStream) {
    __builtin_trap();
  }
  if (request.kind != media_kind(request.file_path, request.asks)) __builtin_trap();
  // Serving goes by the type read here: present for every kind it serves.
  if ((request.type == nullptr) != (request.kind == MediaKind::kRefused)) __builtin_trap();
  if (request.type && request.type->extension != lower_extension(request.file_path)) {
    __builtin_trap();
  }
  return 0;
}
