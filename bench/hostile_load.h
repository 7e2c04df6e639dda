// Connections another local process holds against the media server, next to
// the page's own requests. A child process, forked before any thread starts,
// so that its sockets count against neither the server's descriptor limit
// nor its threads: for each run() it opens 1,100 connections to the server
// that never send a byte, or that send a request head one byte every three
// seconds and never finish it (no token), opens each one again as soon as
// the server closes it, and meanwhile runs a job of the page's requests.
//
// The job is a function of this program, called in the child (which has the
// same code at the same addresses) with the arguments given to run().
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace hmr::bench {

// kNone runs the job alone, for comparison.
enum class Holding : int { kNone, kIdle, kTrickling };

// What a job measured; plain data, it crosses a pipe.
struct PageFigures {
  int ok = 0;          // answered with 200 or 206
  int other = 0;       // answered with another status
  int failed = 0;      // no answer (refused, reset, timed out)
  double seconds = 0;  // the whole job
  double slowest = 0;  // the slowest answer, when the job times each one
};

struct HeldFigures {
  int opened = 0;            // connections opened, reopenings included
  int refused = 0;           // connections that could not be opened
  int closed_by_server = 0;  // of those opened
  double longest_life = 0;   // of those the server closed: connect to close, seconds
  double oldest_at_end = 0;  // the age of the oldest one still open at the end, seconds
};

struct LoadReport {
  PageFigures page;
  HeldFigures held;
};

class HostileLoad {
 public:
  static constexpr int kConnections = 1100;
  static constexpr auto kTrickleEvery = std::chrono::seconds(3);
  using Job = PageFigures (*)(const std::vector<std::string>& arguments);

  HostileLoad() {
    if (::pipe(to_child_) != 0 || ::pipe(to_parent_) != 0) std::exit(1);
    child_ = ::fork();
    if (child_ < 0) std::exit(1);
    if (child_ == 0) {
      ::close(to_child_[1]);
      ::close(to_parent_[0]);
      _exit(serve());
    }
    ::close(to_child_[0]);
    ::close(to_parent_[1]);
  }
  ~HostileLoad() { finish(); }
  HostileLoad(const HostileLoad&) = delete;
  HostileLoad& operator=(const HostileLoad&) = delete;

  // Parent: holds the connections to `port` while the child runs `job`.
  LoadReport run(std::uint16_t port, Holding holding, Job job,
                 const std::vector<std::string>& arguments) {
    Order order{port, static_cast<int>(holding), job, static_cast<int>(arguments.size())};
    send_exactly(to_child_[1], &order, sizeof order);
    for (const std::string& argument : arguments) {
      const std::size_t size = argument.size();
      send_exactly(to_child_[1], &size, sizeof size);
      send_exactly(to_child_[1], argument.data(), size);
    }
    LoadReport report;
    if (!receive_exactly(to_parent_[0], &report, sizeof report)) std::exit(1);
    return report;
  }

  // Parent: ends the child.
  void finish() {
    if (child_ <= 0) return;
    ::close(to_child_[1]);
    ::close(to_parent_[0]);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  using Clock = std::chrono::steady_clock;

  struct Order {
    std::uint16_t port;
    int holding;
    Job job;
    int argument_count;
  };

  // One held connection.
  struct Held {
    int fd = -1;
    Clock::time_point opened;
    Clock::time_point next_byte;
    std::size_t sent = 0;
  };

  static void send_exactly(int fd, const void* data, std::size_t size) {
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) std::exit(1);
  }
  static bool receive_exactly(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t got = ::read(fd, bytes, size);
      if (got <= 0) return false;
      bytes += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  static int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }

  // Child: runs orders until the parent closes the pipe.
  int serve() {
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
      descriptors.rlim_cur = descriptors.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    Order order{};
    while (receive_exactly(to_child_[0], &order, sizeof order)) {
      std::vector<std::string> arguments;
      for (int i = 0; i < order.argument_count; ++i) {
        std::size_t size = 0;
        if (!receive_exactly(to_child_[0], &size, sizeof size)) return 1;
        std::string argument(size, '\0');
        if (!receive_exactly(to_child_[0], argument.data(), size)) return 1;
        arguments.push_back(std::move(argument));
      }
      const LoadReport report = hold_while(order, arguments);
      send_exactly(to_parent_[1], &report, sizeof report);
    }
    return 0;
  }

  static LoadReport hold_while(const Order& order, const std::vector<std::string>& arguments) {
    const bool trickling = order.holding == static_cast<int>(Holding::kTrickling);
    // A request head without the token that never ends.
    static constexpr char kHead[] = "GET /";
    const auto byte_at = [](std::size_t index) {
      return index < sizeof kHead - 1 ? kHead[index] : 'a';
    };
    LoadReport report;
    const std::size_t count = order.holding == static_cast<int>(Holding::kNone) ? 0 : kConnections;
    std::vector<Held> held(count);
    std::vector<pollfd> waits(count);
    const auto open = [&](std::size_t i, Clock::time_point now) {
      held[i] = Held{connect_to(order.port), now, now, 0};
      ++(held[i].fd < 0 ? report.held.refused : report.held.opened);
      // Spread over the interval, so that bytes arrive all the time.
      held[i].next_byte = now + kTrickleEvery * static_cast<long>(i) / kConnections;
      waits[i] = {held[i].fd, POLLIN, 0};
    };
    for (std::size_t i = 0; i < held.size(); ++i) open(i, Clock::now());

    std::atomic<bool> done{false};
    std::thread holder([&] {
      while (!done) {
        const int ready = ::poll(waits.data(), waits.size(), 20);
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < held.size(); ++i) {
          Held& connection = held[i];
          if (connection.fd < 0) continue;
          bool closed = false;
          if (ready > 0 && waits[i].revents != 0) {
            char buffer[512];
            const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
          }
          if (!closed && trickling && now >= connection.next_byte) {
            const char byte = byte_at(connection.sent++);
            const ssize_t sent = ::send(connection.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            closed = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
            connection.next_byte += kTrickleEvery;
          }
          if (!closed) continue;
          ++report.held.closed_by_server;
          report.held.longest_life =
              std::max(report.held.longest_life,
                       std::chrono::duration<double>(now - connection.opened).count());
          ::close(connection.fd);
          open(i, now);
        }
      }
    });
    report.page = order.job(arguments);
    done = true;
    holder.join();
    const Clock::time_point end = Clock::now();
    for (const Held& connection : held) {
      if (connection.fd < 0) continue;
      report.held.oldest_at_end =
          std::max(report.held.oldest_at_end,
                   std::chrono::duration<double>(end - connection.opened).count());
      ::close(connection.fd);
    }
    return report;
  }

  int to_child_[2] = {-1, -1};
  int to_parent_[2] = {-1, -1};
  pid_t child_ = -1;
};

}  // namespace hmr::bench
