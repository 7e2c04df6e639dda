#include "media/media_dispatch.h"

#include <memory>
#include <system_error>
#include <thread>

#include "base/os_error.h"
#include "media/media_serve.h"
#include "media/thumbnail_pool.h"

namespace hmr::media {

MediaLane media_lane(const MediaRequest& request) {
  // Decoding work waits for a worker; a stream (where "s=" means nothing) never does.
  const bool decodes = request.asks.thumb_width || request.kind == MediaKind::kScreenImage;
  return decodes ? MediaLane::kThumbnailPool : MediaLane::kOwnThread;
}

void dispatch_media_request(const HttpRequest& http, MediaResponder responder) {
  dispatch_media_request_to(http, std::move(responder),
                            [](MediaRequest request) { serve_media_request(std::move(request)); });
}

void dispatch_media_request_to(const HttpRequest& http, MediaResponder responder,
                               void (*serve_request)(MediaRequest)) {
  // Held by a shared pointer so that it stays ours when a thread cannot be
  // started and the callable is thrown away.
  auto request = std::make_shared<MediaRequest>(make_media_request(http, std::move(responder)));
  // Nothing may leave the thread: an exception escaping it would end the
  // process. Unwinding destroys the request's responder, which answers 500.
  auto serve = [request, serve_request] {
    try {
      serve_request(std::move(*request));
    } catch (...) {
    }
  };

  if (media_lane(*request) == MediaLane::kThumbnailPool) {
    THUMBNAIL_POOL().submit(std::move(serve));
    return;
  }
  try {
    std::thread(std::move(serve)).detach();
  } catch (const std::system_error& failure) {
    request->responder.respond(error_response(500, base::os_error_text(failure.code().value())));
  }
}

}  // namespace hmr::media
