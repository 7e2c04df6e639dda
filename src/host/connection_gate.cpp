#include "host/connection_gate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>

#include "base/os_error.h"
#include "base/unique_fd.h"

namespace hmr::host {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The library may have read a head from a connection this young and not yet
// reported it.
constexpr milliseconds kJustAccepted{20};
// A connection accepted within kPrompt of its handshake (or of its last
// byte) is fresh for kFresh: a client that has just connected is given that
// long to send its head. Our own client sends it the moment it connects; a
// client with many connections at once is slower (curl with 2,000 lost a
// quarter of them to a 0.1 s window). One that waited longer than kPrompt in
// the listen queue without a byte is not fresh: a client on its way to a
// request has sent its head by then. So the new connections of a process
// that keeps reconnecting, which wait in the queue, are not given the time.
constexpr milliseconds kPrompt{100};
constexpr milliseconds kFresh{1000};
// Connections on their way out still hold their sockets for a moment; this
// many newcomers may come in beside them, one for each connection closed.
constexpr std::size_t kClosingAtOnce = 4;
// Accepts in a row before the loop looks at its deadlines again.
constexpr int kAcceptBatch = 64;
// When accept() finds no descriptor or memory, or at the limit nobody may be
// closed yet: the pause before trying again.
constexpr milliseconds kRetryPause{20};

}  // namespace

struct ConnectionGate::Entry {
  int socket = -1;
  Clock::time_point accepted;
  bool started = false;  // the library holds the socket
  bool trusted = false;  // has shown the token
  bool closing = false;  // shut down here; the library closes it next
  bool prompt = false;   // accepted within kPrompt of its handshake or last byte
  std::list<Entry>::iterator self;
};

struct ConnectionGate::State {
  Limits limits;
  base::UniqueFd listener;
  base::UniqueFd wake;  // an eventfd that ends the accept loop's wait
  HandOver hand_over;
  std::thread loop;

  std::mutex mutex;
  bool stopping = false;
  std::list<Entry> entries;                   // in the order accepted
  std::unordered_map<int, Entry*> unstarted;  // handed over, not yet taken up
  std::size_t closing = 0;
};

namespace {

using State = ConnectionGate::State;
using Entry = ConnectionGate::Entry;

void wake(State& state) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(state.wake.get(), &one, sizeof one);
}

// Only for a started entry: the library still holds its socket (it reports
// closed() first, under the same lock, before it closes it).
void shut(State& state, Entry& entry) {
  ::shutdown(entry.socket, SHUT_RDWR);
  entry.closing = true;
  ++state.closing;
}

Entry& add_entry(State& state, int socket, Clock::time_point accepted, bool prompt) {
  state.entries.push_back(Entry{socket, accepted, false, false, false, prompt, {}});
  Entry& entry = state.entries.back();
  entry.self = std::prev(state.entries.end());
  return entry;
}

void forget_unstarted(State& state, Entry& entry) {
  state.unstarted.erase(entry.socket);
  state.entries.erase(entry.self);
}

// Closes the connections past their head deadline, and forgets sockets the
// library never took up (it closes them silently when it runs out of
// memory). Answers when the next deadline falls.
std::optional<Clock::time_point> enforce_deadlines(State& state, Clock::time_point now) {
  for (auto at = state.entries.begin(); at != state.entries.end();) {
    Entry& entry = *at++;
    if (entry.trusted || entry.closing) continue;
    const Clock::time_point due = entry.accepted + state.limits.head_deadline;
    if (due > now) return due;  // the rest were accepted later
    if (entry.started) {
      shut(state, entry);
    } else {
      forget_unstarted(state, entry);
    }
  }
  return std::nullopt;
}

// True for a socket accepted within kPrompt of its handshake or of the last
// byte that came in: the kernel counts from the handshake while a connection
// waits in the listen queue.
bool accepted_promptly(int socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  return ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
         milliseconds(info.tcpi_last_data_recv) < kPrompt;
}

// True for a connection that is plainly on its way to a request: one the
// library may be reading a head from, one with bytes the library has yet to
// read, and a fresh one.
bool on_its_way(const Entry& entry, Clock::time_point now) {
  const Clock::duration age = now - entry.accepted;
  if (age < kJustAccepted || (entry.prompt && age < kFresh)) return true;
  int unread = 0;
  return ::ioctl(entry.socket, FIONREAD, &unread) == 0 && unread > 0;
}

// Makes room for a newcomer: closes the oldest connection without the token
// that is not on its way to a request. False when there is none.
bool close_one_for_newcomer(State& state, Clock::time_point now) {
  for (Entry& entry : state.entries) {
    if (!entry.started || entry.trusted || entry.closing) continue;
    if (on_its_way(entry, now)) continue;
    shut(state, entry);
    return true;
  }
  return false;
}

// What the accept loop can do for a newcomer now.
enum class Admission { kRoom, kMakeRoom, kWait };

Admission admission(const State& state) {
  const std::size_t open = state.entries.size();
  if (open >= state.limits.max_connections + kClosingAtOnce) return Admission::kWait;
  if (open - state.closing < state.limits.max_connections) return Admission::kRoom;
  return state.closing < kClosingAtOnce ? Admission::kMakeRoom : Admission::kWait;
}

bool someone_waits(const State& state) {
  pollfd wait{state.listener.get(), POLLIN, 0};
  return ::poll(&wait, 1, 0) > 0 && (wait.revents & POLLIN) != 0;
}

// Accepts waiting connections while there is room, closing one connection
// for each newcomer at the limit. False when nothing can be done for now:
// nobody to close, or no descriptor to accept with.
bool admit_waiting(State& state) {
  for (int i = 0; i < kAcceptBatch; ++i) {
    {
      std::lock_guard lock(state.mutex);
      switch (admission(state)) {
        case Admission::kRoom:
          break;
        case Admission::kMakeRoom:
          if (!someone_waits(state)) return true;
          if (!close_one_for_newcomer(state, Clock::now())) return false;
          break;
        case Admission::kWait:
          return true;  // the accept loop waits for a connection to close
      }
    }
    sockaddr_in peer{};
    socklen_t peer_size = sizeof peer;
    const int socket = ::accept4(state.listener.get(), reinterpret_cast<sockaddr*>(&peer),
                                 &peer_size, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      // A client that gave up in the queue, or a signal.
      if (errno == ECONNABORTED || errno == EINTR || errno == EPROTO || errno == EPERM) continue;
      return false;  // EMFILE, ENFILE, ENOBUFS, ENOMEM
    }
    const bool prompt = accepted_promptly(socket);
    Entry* entry = nullptr;
    {
      std::lock_guard lock(state.mutex);
      // A socket number the library closed without taking it up.
      if (auto stale = state.unstarted.find(socket); stale != state.unstarted.end()) {
        forget_unstarted(state, *stale->second);
      }
      try {
        entry = &add_entry(state, socket, Clock::now(), prompt);
        state.unstarted.emplace(socket, entry);
      } catch (const std::bad_alloc&) {
        if (entry != nullptr) state.entries.erase(entry->self);
        ::close(socket);
        return false;
      }
    }
    // Without the lock: the library may call started() before it returns.
    if (!state.hand_over(socket, peer)) {
      std::lock_guard lock(state.mutex);
      if (!entry->started) forget_unstarted(state, *entry);
    }
  }
  return true;
}

void run_accept_loop(State& state) {
  Clock::time_point paused_until{};
  while (true) {
    bool watch_listener = false;
    int timeout_ms = -1;
    {
      std::lock_guard lock(state.mutex);
      if (state.stopping) return;
      const Clock::time_point now = Clock::now();
      Clock::time_point wake_at = enforce_deadlines(state, now).value_or(Clock::time_point::max());
      if (now < paused_until) {
        wake_at = std::min(wake_at, paused_until);
      } else {
        // Waiting for a connection to close: closed() wakes the loop.
        watch_listener = admission(state) != Admission::kWait;
      }
      if (wake_at != Clock::time_point::max()) {
        const auto wait = std::chrono::ceil<milliseconds>(wake_at - now).count();
        timeout_ms = static_cast<int>(std::clamp<long long>(wait, 0, INT_MAX));
      }
    }
    pollfd waits[2] = {{state.wake.get(), POLLIN, 0}, {state.listener.get(), POLLIN, 0}};
    if (::poll(waits, watch_listener ? 2 : 1, timeout_ms) <= 0) continue;
    if (waits[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(state.wake.get(), &count, sizeof count);
    }
    if (watch_listener && (waits[1].revents & POLLIN) != 0 && !admit_waiting(state)) {
      paused_until = Clock::now() + kRetryPause;
    }
  }
}

}  // namespace

unsigned ConnectionGate::most_open(unsigned max_connections) {
  return max_connections + static_cast<unsigned>(kClosingAtOnce);
}

ConnectionGate::ConnectionGate(std::unique_ptr<State> state, std::uint16_t port)
    : state_(std::move(state)), port_(port) {}

ConnectionGate::~ConnectionGate() { stop(); }

Result<std::unique_ptr<ConnectionGate>> ConnectionGate::listen_on_loopback(Limits limits) {
  auto state = std::make_unique<State>();
  state->limits = limits;
  state->listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!state->listener) return base::last_os_error();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
          0 ||
      ::listen(state->listener.get(), SOMAXCONN) != 0) {
    return base::last_os_error();
  }
  socklen_t size = sizeof address;
  if (::getsockname(state->listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return base::last_os_error();
  }
  state->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!state->wake) return base::last_os_error();
  return std::unique_ptr<ConnectionGate>(
      new ConnectionGate(std::move(state), ntohs(address.sin_port)));
}

Status ConnectionGate::start(HandOver hand_over) {
  if (state_->loop.joinable()) return Error{"the connection gate is already open"};
  state_->hand_over = std::move(hand_over);
  try {
    state_->loop = std::thread([state = state_.get()] { run_accept_loop(*state); });
  } catch (const std::system_error& error) {
    return Error{base::os_error_text(error.code().value())};
  }
  return ok_status();
}

void ConnectionGate::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  wake(*state_);
  if (state_->loop.joinable()) state_->loop.join();
  state_->listener.reset();
}

ConnectionGate::Entry* ConnectionGate::started(int socket) {
  std::lock_guard lock(state_->mutex);
  Entry* entry = nullptr;
  if (auto found = state_->unstarted.find(socket); found != state_->unstarted.end()) {
    entry = found->second;
    state_->unstarted.erase(found);
  } else {
    // Forgotten as never taken up, or not handed over by us: from now.
    try {
      entry = &add_entry(*state_, socket, Clock::now(), false);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  entry->started = true;
  return entry;
}

void ConnectionGate::trusted(Entry* entry) {
  std::lock_guard lock(state_->mutex);
  entry->trusted = true;
}

void ConnectionGate::closed(Entry* entry) {
  {
    std::lock_guard lock(state_->mutex);
    if (entry->closing) --state_->closing;
    state_->entries.erase(entry->self);
  }
  wake(*state_);
}

}  // namespace hmr::host
