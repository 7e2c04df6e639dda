#include "host/media_server.h"

#include <microhttpd.h>
#include <sys/random.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/os_error.h"
#include "commands/command_call.h"
#include "host/connection_gate.h"
#include "host/page_origin.h"
#include "media/media_dispatch.h"

namespace hmr::host {

namespace {

constexpr unsigned kPollingThreads = 2;
constexpr unsigned kFewestConnections = 8;
constexpr unsigned kMostConnections = 1024;
// Bytes read from a file per step, and the per-connection memory that holds
// them and the request headers. With MHD's default of 32 KiB each step is a
// few KiB and streaming is far slower than sendfile; 128 KiB steps come close
// to it. Every open connection costs this much memory.
constexpr std::size_t kReadBlock = 128 * 1024;
constexpr std::size_t kConnectionMemory = kReadBlock + 16 * 1024;

Result<std::string> random_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::last_os_error();
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return token;
}

// Compares without an early exit, so the time taken tells nothing about how
// much of a guessed token was right.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

// One request on its way through the server. Shared by the connection (until
// MHD reports it complete) and the responder (until it has answered).
struct Exchange {
  enum class Phase { kFresh, kReceiving, kWaiting, kDone };

  // Touched only by the connection's thread.
  std::string raw_uri;
  Phase phase = Phase::kFresh;
  media::HttpRequest request;  // once accepted, until handed to the handler
  bool from_page = false;      // the request's Origin is the page's

  std::mutex mutex;
  MHD_Connection* suspended = nullptr;  // set while waiting; null once closed
  std::optional<media::MediaResponse> response;
};
using ExchangeHolder = std::shared_ptr<Exchange>;
}  // namespace

struct MediaServer::State {
  Handler handler;
  ConnectionLimits limits;
  std::string token;
  std::uint16_t port = 0;
  std::unique_ptr<ConnectionGate> gate;  // accepts the connections MHD serves
  MHD_Daemon* daemon = nullptr;

  // Requests handed to the handler and not yet answered.
  std::mutex pending_mutex;
  std::condition_variable pending_done;
  std::unordered_map<Exchange*, std::weak_ptr<Exchange>> pending;
};

namespace {

using State = MediaServer::State;

void* on_uri(void* /*cls*/, const char* uri, MHD_Connection* /*connection*/) {
  auto* holder = new ExchangeHolder(std::make_shared<Exchange>());
  (*holder)->raw_uri = uri ? uri : "";
  return holder;
}

void on_completed(void* /*cls*/, MHD_Connection* /*connection*/, void** req_cls,
                  MHD_RequestTerminationCode /*code*/) {
  auto* holder = static_cast<ExchangeHolder*>(*req_cls);
  if (holder == nullptr) return;
  {
    std::lock_guard lock((*holder)->mutex);
    (*holder)->suspended = nullptr;
  }
  delete holder;
  *req_cls = nullptr;
}

// Percent-decoding is ours (the path keeps its encoding until serving reads
// it), so MHD must leave the text alone.
size_t keep_encoded(void* /*cls*/, MHD_Connection* /*connection*/, char* text) {
  return std::strlen(text);
}

// One header as MHD holds it: pointers into its copy of the request.
struct HeaderView {
  const char* key;
  std::size_t key_size;
  const char* value;
  std::size_t value_size;
};

MHD_Result collect_header(void* cls, MHD_ValueKind /*kind*/, const char* key, size_t key_size,
                          const char* value, size_t value_size) {
  if (key == nullptr || value == nullptr) return MHD_YES;
  static_cast<std::vector<HeaderView>*>(cls)->push_back({key, key_size, value, value_size});
  return MHD_YES;
}

// The request's headers in the order received. MHD ends a header value at a
// NUL byte inside it and reports the shorter value as whole ("bytes=5-9\0xyz"
// as "bytes=5-9"). It reads the header block in place, line by line, so a
// whole value is followed by its line end (1 or 2 bytes) and then the next
// name, or by the empty line that ends the block; a wider gap holds bytes
// that came after a NUL. Such a value is handed on with a NUL at its end, so
// that every check of it refuses it. When the pointers do not lie in the
// block as described, nothing is marked.
media::Headers request_headers(MHD_Connection* connection, const char* method) {
  std::vector<HeaderView> views;
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &collect_header, &views);
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  const auto address = [](const char* at) { return reinterpret_cast<std::uintptr_t>(at); };
  const std::uintptr_t block_start = address(method);
  const std::uintptr_t block_end = info ? block_start + info->header_size : 0;
  const auto in_block = [&](std::uintptr_t at) { return at >= block_start && at <= block_end; };
  bool in_place = info != nullptr;
  for (const HeaderView& view : views) {
    in_place =
        in_place && in_block(address(view.key)) && in_block(address(view.value) + view.value_size);
  }

  media::Headers headers;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const HeaderView& view = views[i];
    std::string value(view.value, view.value_size);
    if (in_place) {
      const bool last = i + 1 == views.size();
      const std::uintptr_t next = last ? block_end : address(views[i + 1].key);
      const std::uintptr_t value_end = address(view.value) + view.value_size;
      if (next < value_end || next - value_end > (last ? 4u : 2u)) value += '\0';
    }
    headers.emplace_back(std::string(view.key, view.key_size), std::move(value));
  }
  return headers;
}

// Refusals close their connection: a client without the token gets nothing
// more from it, and cannot hold it open.
MHD_Result refuse(MHD_Connection* connection, unsigned status, const char* allow = nullptr) {
  MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  if (allow) MHD_add_response_header(response, "Allow", allow);
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

void free_body(void* cls) { delete static_cast<std::string*>(cls); }

// Feeds a file region to MHD in bounded pieces. Not sendfile: when the file
// is cut short while it is sent, MHD's sendfile path waits for bytes that
// never come and the connection hangs; here the short read ends the
// connection (the body is never padded).
ssize_t read_file_region(void* cls, uint64_t position, char* buffer, size_t max) {
  auto* region = static_cast<media::FileRegion*>(cls);
  if (position >= region->length) return MHD_CONTENT_READER_END_OF_STREAM;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(max, region->length - position));
  while (true) {
    const ssize_t got =
        ::pread(region->fd.get(), buffer, wanted, static_cast<off_t>(region->offset + position));
    if (got > 0) return got;
    if (got < 0 && errno == EINTR) continue;
    return MHD_CONTENT_READER_END_WITH_ERROR;
  }
}

void free_file_region(void* cls) { delete static_cast<media::FileRegion*>(cls); }

MHD_Response* to_mhd_response(media::MediaResponse& answer, bool from_page) {
  MHD_Response* response = nullptr;
  if (answer.file) {
    auto* region = new media::FileRegion(std::move(*answer.file));
    response = MHD_create_response_from_callback(region->length, kReadBlock, &read_file_region,
                                                 region, &free_file_region);
    if (response == nullptr) delete region;
  } else {
    auto* body = new std::string(std::move(answer.body));
    response = MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(),
                                                                      &free_body, body);
    if (response == nullptr) delete body;
  }
  if (response == nullptr) return nullptr;
  // MHD writes Content-Length itself from the body's size (always the same
  // value as ours) after the other headers; a second one would be a framing
  // error, so ours is left out.
  for (const auto& [name, value] : answer.headers) {
    if (name == "Content-Length") continue;
    MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  // The page reads answers across origins (fetch, a video drawn on a
  // canvas); nobody else may. Caches must tell the two kinds of answer apart.
  if (from_page) MHD_add_response_header(response, "Access-Control-Allow-Origin", kAppOrigin);
  MHD_add_response_header(response, "Vary", "Origin");
  return response;
}

// The part of the URI after "/TOKEN", or none when the first path segment is
// not the token.
std::optional<std::string> strip_token(std::string_view uri, std::string_view token) {
  if (uri.size() < token.size() + 1 || uri.front() != '/') return std::nullopt;
  if (!equal_in_constant_time(uri.substr(1, token.size()), token)) return std::nullopt;
  const std::string_view rest = uri.substr(1 + token.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?') return std::nullopt;
  return std::string(rest);
}

void hand_to_handler(State& state, const std::shared_ptr<State>& keep_state,
                     const ExchangeHolder& exchange, MHD_Connection* connection,
                     media::HttpRequest request) {
  {
    std::lock_guard lock(state.pending_mutex);
    state.pending.emplace(exchange.get(), exchange);
  }
  {
    std::lock_guard lock(exchange->mutex);
    exchange->suspended = connection;
  }
  // Suspended before the handler runs, so that an answer given at once (even
  // on this thread) always finds a suspended connection to resume.
  MHD_suspend_connection(connection);

  media::MediaResponder responder([exchange, keep_state](media::MediaResponse response) {
    {
      std::lock_guard lock(exchange->mutex);
      if (exchange->suspended != nullptr) {
        exchange->response = std::move(response);
        MHD_resume_connection(std::exchange(exchange->suspended, nullptr));
      }
    }
    std::lock_guard lock(keep_state->pending_mutex);
    keep_state->pending.erase(exchange.get());
    keep_state->pending_done.notify_all();
  });
  try {
    state.handler(request, std::move(responder));
  } catch (...) {
    // The responder, destroyed during unwinding, has answered 500.
  }
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* /*url*/,
                      const char* method, const char* /*version*/, const char* /*upload_data*/,
                      size_t* upload_data_size, void** req_cls) {
  auto* keep_state = static_cast<std::shared_ptr<State>*>(cls);
  State& state = **keep_state;
  auto* holder = static_cast<ExchangeHolder*>(*req_cls);
  if (holder == nullptr) return MHD_NO;
  Exchange& exchange = **holder;

  if (exchange.phase == Exchange::Phase::kFresh) {
    // The headers are in: refusals go out now, before any body is read.
    exchange.phase = Exchange::Phase::kDone;
    media::HttpRequest request;
    request.headers = request_headers(connection, method);
    const std::optional<std::string_view> host = media::find_header(request, "Host");
    if (!host || *host != "127.0.0.1:" + std::to_string(state.port)) return refuse(connection, 403);
    std::optional<std::string> uri = strip_token(exchange.raw_uri, state.token);
    if (!uri) return refuse(connection, 404);
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
      return refuse(connection, 405, "GET, HEAD");
    }
    // The client has shown the token: it is ours, keeps its place at the
    // connection limit, and may keep the connection for longer between
    // requests.
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        info != nullptr && info->socket_context != nullptr) {
      state.gate->trusted(static_cast<ConnectionGate::Entry*>(info->socket_context));
    }
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                              state.limits.idle_timeout_seconds);
    exchange.from_page = media::find_header(request, "Origin") == std::string_view(kAppOrigin);
    request.uri = std::move(*uri);
    exchange.request = std::move(request);
    exchange.phase = Exchange::Phase::kReceiving;  // a body may follow
    return MHD_YES;
  }
  if (*upload_data_size != 0) {
    *upload_data_size = 0;  // request bodies mean nothing here
    return MHD_YES;
  }
  if (exchange.phase == Exchange::Phase::kReceiving) {
    exchange.phase = Exchange::Phase::kWaiting;
    hand_to_handler(state, *keep_state, *holder, connection, std::move(exchange.request));
    return MHD_YES;
  }
  if (exchange.phase == Exchange::Phase::kWaiting) {
    std::optional<media::MediaResponse> answer;
    {
      std::lock_guard lock(exchange.mutex);
      answer = std::exchange(exchange.response, std::nullopt);
    }
    if (!answer) return MHD_NO;  // resumed without an answer: cannot happen
    exchange.phase = Exchange::Phase::kDone;
    MHD_Response* response = to_mhd_response(*answer, exchange.from_page);
    if (response == nullptr) return MHD_NO;
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(answer->status), response);
    MHD_destroy_response(response);
    return queued;
  }
  return MHD_NO;
}

// Connections as MHD takes them up and lets them go, for the gate.
void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                   MHD_ConnectionNotificationCode code) {
  ConnectionGate& gate = *(*static_cast<std::shared_ptr<State>*>(cls))->gate;
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    *socket_context = info != nullptr ? gate.started(info->connect_fd) : nullptr;
  } else if (*socket_context != nullptr) {
    gate.closed(static_cast<ConnectionGate::Entry*>(std::exchange(*socket_context, nullptr)));
  }
}

}  // namespace

unsigned connection_limit_for(std::uint64_t descriptor_limit) {
  return static_cast<unsigned>(
      std::clamp<std::uint64_t>(descriptor_limit / 4, kFewestConnections, kMostConnections));
}

MediaServer::MediaServer() : MediaServer(&media::dispatch_media_request) {}

MediaServer::MediaServer(Handler handler, ConnectionLimits limits)
    : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  state_->limits = limits;
}

MediaServer::~MediaServer() { stop(); }

std::uint16_t MediaServer::port() const { return state_->port; }

Result<std::string> MediaServer::start() {
  if (state_->daemon != nullptr) return Error{"media server already running"};
  Result<std::string> token = random_token();
  if (!token) return std::move(token).take_error();
  state_->token = std::move(token).value();

  // A client may close its connection while we write to it; the write must
  // fail with EPIPE instead of ending the process.
  if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) return base::last_os_error();

  unsigned connection_limit = state_->limits.max_connections;
  if (connection_limit == 0) {
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0) return base::last_os_error();
    connection_limit = connection_limit_for(descriptors.rlim_cur);
  }

  Result<std::unique_ptr<ConnectionGate>> gate = ConnectionGate::listen_on_loopback(
      {connection_limit, std::chrono::seconds(state_->limits.request_head_seconds)});
  if (!gate) return std::move(gate).take_error();
  state_->gate = std::move(gate).value();
  state_->port = state_->gate->port();

  // The gate keeps to the connection limit. MHD's own must never be met:
  // each worker of the pool gets a share of it, and a worker at its share
  // (libmicrohttpd 0.9.75) closes the connection unreported and leaves a
  // lock of its own taken, so that it hangs at the next one. Each worker may
  // take twice all the gate ever lets in (MHD counts a connection a moment
  // longer than the gate).
  const unsigned mhd_limit = kPollingThreads * 2 * ConnectionGate::most_open(connection_limit);
  // The daemon keeps a pointer to this for as long as it runs.
  auto* daemon_state = new std::shared_ptr<State>(state_);
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
          MHD_USE_NO_LISTEN_SOCKET,
      0, nullptr, nullptr, &on_request, daemon_state, MHD_OPTION_URI_LOG_CALLBACK, &on_uri, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &on_completed, nullptr, MHD_OPTION_NOTIFY_CONNECTION,
      &on_connection, daemon_state, MHD_OPTION_UNESCAPE_CALLBACK, &keep_encoded, nullptr,
      MHD_OPTION_THREAD_POOL_SIZE, kPollingThreads, MHD_OPTION_CONNECTION_LIMIT, mhd_limit,
      MHD_OPTION_CONNECTION_TIMEOUT, state_->limits.request_head_seconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_END);
  if (daemon == nullptr) {
    delete daemon_state;
    state_->gate.reset();
    return Error{"the media server could not start"};
  }
  state_->daemon = daemon;
  daemon_holder_ = daemon_state;
  Status accepting = state_->gate->start([daemon](int socket, const sockaddr_in& peer) {
    return MHD_add_connection(daemon, socket, reinterpret_cast<const sockaddr*>(&peer),
                              sizeof peer) == MHD_YES;
  });
  if (!accepting) {
    stop();
    return std::move(accepting).take_error();
  }
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/" + state_->token + "/";
}

void MediaServer::stop() {
  if (state_->daemon == nullptr) return;
  // New connections are refused from here on.
  state_->gate->stop();
  std::vector<std::shared_ptr<Exchange>> unanswered;
  {
    std::unique_lock lock(state_->pending_mutex);
    state_->pending_done.wait_for(lock, std::chrono::seconds(state_->limits.stop_grace_seconds),
                                  [&] { return state_->pending.empty(); });
    for (const auto& [key, weak] : state_->pending) {
      if (auto exchange = weak.lock()) unanswered.push_back(std::move(exchange));
    }
  }
  // MHD refuses to stop (it aborts the process) while a connection is
  // suspended, so requests still being served are answered 500 here; their
  // own late answers then find no connection and are dropped.
  for (const auto& exchange : unanswered) {
    std::lock_guard lock(exchange->mutex);
    if (exchange->suspended == nullptr) continue;
    exchange->response = media::error_response(500, commands::kFailedTaskText);
    MHD_resume_connection(std::exchange(exchange->suspended, nullptr));
  }
  MHD_stop_daemon(std::exchange(state_->daemon, nullptr));
  delete daemon_holder_;
  daemon_holder_ = nullptr;
  state_->gate.reset();
}

}  // namespace hmr::host
