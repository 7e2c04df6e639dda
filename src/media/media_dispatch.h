// The media server's request callback: it copies what serving needs into a
// MediaRequest, picks where the request is served and returns at once.
// Thumbnails and the viewer's reduced pictures queue on the thumbnail pool (at
// most N decoded together); every other request gets a detached thread of its
// own, so audio and video are never held up behind thumbnails. Whoever serves answers exactly once.
#pragma once

#include "media/media_request.h"

namespace hmr::media {

enum class MediaLane { kThumbnailPool, kOwnThread };

// kThumbnailPool exactly when the query carries a valid thumbnail width or the
// request is for a reduced picture (kScreenImage).
MediaLane media_lane(const MediaRequest& request);

// Any thread; never blocks on file or image work. Answers through
// `responder` later, from the serving thread. When no thread can be started
// the request is answered 500 with the OS text.
void dispatch_media_request(const HttpRequest& request, MediaResponder responder);

// The same with another serving function (tests give one that fails).
void dispatch_media_request_to(const HttpRequest& request, MediaResponder responder,
                               void (*serve_request)(MediaRequest));

}  // namespace hmr::media
