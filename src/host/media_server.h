// The loopback HTTP/1.1 media server that carries every "qv" URL of the page:
// the web view's media elements cannot read a custom scheme, so pictures,
// thumbnails, covers and audio/video byte ranges all come from here.
//
// It listens on 127.0.0.1 on a port the system picks. Only requests whose
// first path segment is the per-launch 128-bit random token are served (404
// otherwise), only with the Host header "127.0.0.1:PORT" (a page on another
// name reaching us through DNS rebinding is refused with 403), and only GET
// and HEAD (405). Served requests go to the handler (dispatch_media_request)
// with the token segment removed; the handler answers later from any thread.
// File bodies are streamed from the file in bounded pieces by the server's
// own threads as the client takes them, so memory stays flat however large
// the range.
//
// Any process on the machine can connect, so connections are bounded: a
// refused request closes its connection; a connection that has not brought
// a whole request head with the token within a deadline of being accepted
// is closed, however it trickles; served connections left idle are closed
// after a time-out; and at most a share of the process's descriptors is ever
// held by the server. At that limit a newcomer takes the place of the oldest
// connection that has not shown the token (connection_gate.h has the rule),
// so the page's requests always get in. A request head must fit in the
// connection's memory (about 140 KiB; the page's longest is some 16 KiB); a
// larger one is answered 431 or 414 and its connection closed.
//
// Answers carry Access-Control-Allow-Origin only for requests from the
// page's own origin (its fetches and the videos it draws on a canvas are
// cross-origin reads); other origins get answers they cannot read.
//
// Threads: start() and stop() from one owning thread; the handler runs on the
// server's polling threads and must return at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "media/media_request.h"

namespace hmr::host {

// How long connections may stay and how many may be open at once.
struct ConnectionLimits {
  // From accept until the connection has brought a whole request head with
  // the token: a deadline that bytes coming in do not move. Our own client
  // sends its request as soon as it connects.
  unsigned request_head_seconds = 5;
  // Once a request was served: between keep-alive requests, and while a
  // client does not read a body (a paused video; the engine reopens with a
  // Range request when it plays on).
  unsigned idle_timeout_seconds = 30;
  // 0: connection_limit_for(the soft descriptor limit when start() runs).
  unsigned max_connections = 0;
  // How long stop() waits for requests still being served before it answers
  // them itself.
  unsigned stop_grace_seconds = 5;
};

// The connection limit for a process limited to `descriptor_limit` open
// descriptors: a connection may hold two (its socket and the file it
// sends), and the server keeps to half of them, so the rest of the program
// never runs short. At least 8, at most 1024.
unsigned connection_limit_for(std::uint64_t descriptor_limit);

class MediaServer {
 public:
  using Handler = std::function<void(const media::HttpRequest&, media::MediaResponder)>;

  // The default handler is media::dispatch_media_request.
  MediaServer();
  explicit MediaServer(Handler handler, ConnectionLimits limits = {});
  ~MediaServer();  // stops the server
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // Starts listening and returns the base URL "http://127.0.0.1:PORT/TOKEN/";
  // the page appends encodeURIComponent(path) and the query. Ignores SIGPIPE
  // for the process, since a client that leaves mid-body must not end it.
  Result<std::string> start();

  // Waits (stop_grace_seconds at most) for requests still being served,
  // answers those still open with 500, then closes every connection. Safe to call
  // twice.
  void stop();

  std::uint16_t port() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<State>* daemon_holder_ = nullptr;  // the daemon's share of state_
};

}  // namespace hmr::host
