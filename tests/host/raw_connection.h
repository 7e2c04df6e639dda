// A plain TCP connection to the media server for the tests that need bytes
// no HTTP client would send: requests sent together in one segment, header
// values with a NUL byte, connections left idle.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace hmr::media::testing {

class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 &&
                 ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int on = 1;
    if (connected_) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  // One send() call, so that a short text leaves in one TCP segment.
  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  struct Received {
    std::string bytes;
    bool closed = false;  // the server closed the connection (EOF or reset)
  };

  // Reads until the server closes the connection or nothing has arrived for
  // `quiet`; what came is returned either way.
  Received read_until_closed(std::chrono::milliseconds quiet) {
    return read_until(quiet, [](const std::string&) { return false; });
  }

  // The same, but also stops as soon as `enough` says so of what came.
  template <typename Enough>
  Received read_until(std::chrono::milliseconds quiet, Enough enough) {
    Received received;
    char buffer[64 * 1024];
    while (!enough(received.bytes)) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(quiet.count())) <= 0) return received;
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) {
        received.closed = true;
        return received;
      }
      received.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The number of HTTP responses in `bytes` whose status line begins with
// "HTTP/1.1 " and the status, e.g. count_responses(text, 404).
inline int count_status_lines(std::string_view bytes, int status) {
  const std::string line = "HTTP/1.1 " + std::to_string(status) + " ";
  int count = 0;
  for (std::size_t at = bytes.find(line); at != std::string_view::npos;
       at = bytes.find(line, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace hmr::media::testing
