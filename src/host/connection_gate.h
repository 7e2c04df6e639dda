// The media server's front door: it listens on 127.0.0.1, accepts every
// connection itself and hands it to the HTTP library, and decides how long a
// connection may stay before it has shown the per-launch token.
//
// Any local process can connect, so two rules keep the page's own requests
// getting in, whatever others hold open:
// - a connection that has not brought a whole request head with the token
//   within `head_deadline` of being accepted is closed, however many bytes
//   it keeps trickling in;
// - at the connection limit, a newcomer waiting in the listen queue takes
//   the place of the oldest connection that has not shown the token. Only a
//   connection that is plainly on its way to a request keeps its place: one
//   whose bytes the HTTP library has not read yet, one accepted a moment ago,
//   and one that is fresh: accepted within 0.1 s of its handshake, for its
//   first second. (One that waited longer in the listen queue without
//   sending a byte is not on its way to anything.) When every connection has
//   shown the token, newcomers wait in the queue until one closes.
//
// Connections are closed by shutting their socket down: the HTTP library sees
// the end of the stream and closes the connection on its own thread. Its
// socket is only ever touched while the library still holds it (between
// started() and closed()).
//
// Threads: create, start and stop from one owning thread; started, trusted
// and closed from the HTTP library's threads. The accept loop runs on a
// thread of its own.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"

namespace hmr::host {

class ConnectionGate {
 public:
  struct Limits {
    unsigned max_connections = 0;
    std::chrono::milliseconds head_deadline{0};
  };
  // Gives an accepted socket (from `peer`) to the HTTP library, which owns
  // it from then on and calls started() and closed() for it; false when the
  // library refused it (it has closed the socket then).
  using HandOver = std::function<bool(int socket, const sockaddr_in& peer)>;
  // One connection as the gate tracks it; opaque to the library.
  struct Entry;

  // The most connections the gate lets be open at once: beside the limit, a
  // few that are on their way out.
  static unsigned most_open(unsigned max_connections);

  // Listens on 127.0.0.1 on a port the system picks.
  static Result<std::unique_ptr<ConnectionGate>> listen_on_loopback(Limits limits);
  ~ConnectionGate();  // stops
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  std::uint16_t port() const { return port_; }

  // Starts accepting on a thread of the gate's own.
  Status start(HandOver hand_over);
  // Stops accepting and closes the listening socket; connections already
  // handed over stay with the library. Safe to call twice.
  void stop();

  // The library has taken up `socket`; the answer is passed to trusted() and
  // closed(). Null when there was no memory to track it: the connection then
  // keeps to the library's own time-outs.
  Entry* started(int socket);
  // The connection has brought a request with the token: it stays.
  void trusted(Entry* entry);
  // The library is about to close the connection's socket.
  void closed(Entry* entry);

  struct State;

 private:
  ConnectionGate(std::unique_ptr<State> state, std::uint16_t port);
  std::unique_ptr<State> state_;
  std::uint16_t port_;
};

}  // namespace hmr::host
