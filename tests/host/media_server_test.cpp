/*
 * Exercises the loopback media server over real sockets, from its access checks through connection
 * limits and shutdown to the streaming of files. Tests of the request path start a
 * RecordingServer, whose handler stores the request and answers from a detached thread, then send
 * with HttpClient or RawConnection and compare the reply with what the handler saw. The streaming
 * tests instead run MediaServer with media dispatch on a temporary file. Braced ConnectionLimits
 * give the first-request time-out, the idle time-out (both in seconds) and the connection limit,
 * in that order; sleeps and read time-outs in the tests depend on these values and must change
 * with them.
 */
#include "host/media_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "commands/command_call.h"
#include "http_client.h"
#include "media/media_dispatch.h"
#include "media/media_fixtures.h"
#include "raw_connection.h"
#include "media/uri_component.h"

namespace hmr::host {
namespace {

using media::HttpRequest;
using media::MediaResponder;
using media::MediaResponse;
using media::testing::HttpAsk;
using media::testing::HttpClient;
using media::testing::HttpReply;
using media::testing::RawConnection;
using namespace std::chrono_literals;

// A server whose handler records each request and answers it from another
// thread, the way dispatch does.
class RecordingServer {
 public:
  // The request's uri picks the behaviour: "drop" and "throw" leave it unanswered, "slow" delays
  // the answer, and other names get "hello" after 5 ms.
  explicit RecordingServer(ConnectionLimits limits = {})
      : server_(
            [this](const HttpRequest& request, MediaResponder responder) {
              {
                // The handler runs while the test thread may call requests(), so both take the
                // mutex. Recording comes before answering: once a client has its reply, the
                // request is already in the list.
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
              }
              if (request.uri.find("drop") != std::string::npos) return;  // responder dropped
              if (request.uri.find("throw") != std::string::npos) throw std::runtime_error("x");
              // The slow delay of 2.5 s must stay longer than the one-second idle time-out of the
              // test that asks for slow.png.
              const auto delay = request.uri.find("slow") != std::string::npos ? 2500ms : 5ms;
              // The thread owns the responder and captures nothing of the RecordingServer, so
              // being detached leaves it no dangling pointer to this object.
              std::thread([responder = std::move(responder), delay]() mutable {
                std::this_thread::sleep_for(delay);
                responder.respond(media::simple_response(200, "hello", "text/plain"));
              }).detach();
            },
            limits) {
    Result<std::string> base = server_.start();
    EXPECT_TRUE(base) << base.error();
    // After a failed start base_ is empty, and token() would then throw std::out_of_range because
    // its start position lies past the end.
    base_ = base ? *base : "";
  }
  // Returns a copy made under the lock, so a test can inspect it while the handler goes on
  // recording.
  std::vector<HttpRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  const std::string& base() const { return base_; }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  // Carries no line end; callers that build raw requests append "\r\n" themselves.
  std::string host_header() const { return "Host: 127.0.0.1:" + std::to_string(server_.port()); }
  // Skips the root and its slash, then takes 32 characters. With port 8080 the root has 21
  // characters, so the token starts at index 22.
  std::string token() const { return base_.substr(root().size() + 1, 32); }
  std::uint16_t port() const { return server_.port(); }

 private:
  std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  // Declared after the mutex and the list, hence destroyed before them: the handler uses both
  // through `this` and must not outlive them.
  MediaServer server_;
  std::string base_;
};

// Ends with the blank line that completes the head, so the server can answer without waiting for
// more.
std::string served_request(const RecordingServer& server, const std::string& name) {
  return "GET /" + server.token() + "/" + name + " HTTP/1.1\r\n" + server.host_header() +
         "\r\n\r\n";
}

// The size check comes first because size() - 5 would wrap around on shorter input.
bool ends_with_hello(const std::string& bytes) {
  return bytes.size() >= 5 && bytes.compare(bytes.size() - 5, 5, "hello") == 0;
}

TEST(MediaServer, BaseUrlIsLoopbackWithA128BitToken) {
  RecordingServer server;
  // token() cuts exactly 32 characters, so this equality also pins the length: a longer or shorter
  // token would not be followed by the final slash here.
  ASSERT_EQ(server.base(), server.root() + "/" + server.token() + "/");
  // 32 lowercase hex digits of 4 bits each make the 128 bits.
  EXPECT_EQ(server.token().find_first_not_of("0123456789abcdef"), std::string::npos);
  RecordingServer other;
  EXPECT_NE(server.token(), other.token());
}

TEST(MediaServer, RefusesWithoutTokenRightHostOrReadingMethod) {
  RecordingServer server;
  HttpClient client;
  struct Case {
    std::string url;
    HttpAsk ask;
    long status;
  };
  const std::string t = server.token();
  // Each row breaks one condition and keeps the others valid, so its status names the check that
  // refused it. The 404 rows have a missing, misplaced, shortened, lengthened or wrong token; the
  // 403 rows have the right token but another Host, including the right address without its port;
  // the 405 rows change just the method.
  const std::vector<Case> cases = {
      {server.root() + "/", {}, 404},
      {server.root() + "/%2Fetc%2Fpasswd.png", {}, 404},
      {server.root() + "/" + t.substr(0, 31) + "/x.png", {}, 404},
      {server.root() + "/" + t + "x/x.png", {}, 404},
      {server.root() + "/x/" + t + "/x.png", {}, 404},
      {server.root() + "/" + std::string(32, '0') + "/x.png", {}, 404},
      {server.base() + "x.png", HttpAsk::with_headers({"Host: localhost"}), 403},
      {server.base() + "x.png", HttpAsk::with_headers({"Host: evil.example:80"}), 403},
      {server.base() + "x.png", HttpAsk::with_headers({"Host: 127.0.0.1"}), 403},
      {server.base() + "x.png", HttpAsk::with_headers({"Host:"}), 403},
      {server.base() + "x.png", HttpAsk::with_method("POST"), 405},
      {server.base() + "x.png", HttpAsk::with_method("PUT"), 405},
      {server.base() + "x.png", HttpAsk::with_method("DELETE"), 405},
      {server.base() + "x.png", HttpAsk::with_method("OPTIONS"), 405},
  };
  for (const Case& c : cases) {
    const HttpReply reply = client.fetch(c.url, c.ask);
    EXPECT_EQ(reply.code, CURLE_OK) << c.url;
    EXPECT_EQ(reply.status, c.status) << c.url << " " << c.ask.method;
    EXPECT_EQ(reply.body, "") << c.url;
    // HTTP requires a 405 answer to list the permitted methods in Allow.
    if (c.status == 405) {
      EXPECT_EQ(reply.header("Allow"), "GET, HEAD");
    }
  }
  EXPECT_TRUE(server.requests().empty()) << "no refused request reaches the handler";
}

TEST(MediaServer, HandsTheRequestOnWithoutTheTokenAndKeepsItsEncoding) {
  RecordingServer server;
  HttpClient client;
  // %2F, %20 and %25 must reach the handler undecoded: decoding here and again later would turn
  // %2500 first into %00 and then into a NUL byte.
  const HttpReply get =
      client.fetch(server.base() + "%2Fa%20b%2500.mp4?m=1-2&w=64",
                   HttpAsk::with_headers({"Range: bytes=5-", server.host_header()}));
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "hello");
  // HEAD reaches the handler like GET does; the reply announces the 5 bytes of "hello" but carries
  // none of them.
  const HttpReply head = client.fetch(server.base() + "%2Fx.png", HttpAsk::with_method("HEAD"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), "5");
  EXPECT_EQ(head.body, "");
  // A url that ends right after the token, without the slash, is accepted too and reaches the
  // handler as an empty uri.
  const HttpReply bare = client.fetch(server.root() + "/" + server.token());
  EXPECT_EQ(bare.status, 200);

  const std::vector<HttpRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].uri, "/%2Fa%20b%2500.mp4?m=1-2&w=64");
  const auto range = std::find_if(requests[0].headers.begin(), requests[0].headers.end(),
                                  [](const auto& h) { return h.first == "Range"; });
  // Asserted rather than expected, because the next line dereferences the iterator.
  ASSERT_NE(range, requests[0].headers.end());
  EXPECT_EQ(range->second, "bytes=5-");
  EXPECT_EQ(requests[1].uri, "/%2Fx.png");
  EXPECT_EQ(requests[2].uri, "");
}

TEST(MediaServer, ARefusedRequestIsAnsweredAndItsConnectionClosedAtOnce) {
  RecordingServer server;
  const std::string host = server.host_header() + "\r\n";
  const std::string t = server.token();
  struct Case {
    std::string request;
    int status;
  };
  // Each request has a complete head, so the server has all it needs to refuse. In the last two
  // rows a server that waited for the 100000 announced bytes would stay silent and fail the test.
  const std::vector<Case> cases = {
      {"GET /" + std::string(32, '0') + "/x.png HTTP/1.1\r\n" + host + "\r\n", 404},
      {"GET /x.png HTTP/1.1\r\n" + host + "\r\n", 404},
      {"GET /" + t + "/x.png HTTP/1.1\r\nHost: localhost\r\n\r\n", 403},
      {"POST /" + t + "/x.png HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405},
      // refused before the announced body, which never comes
      {"GET /x.png HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n", 404},
      {"POST /" + t + "/x.png HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n", 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send(c.request));
    // The 5 s count from the last bytes received; if they pass in silence, `closed` stays false
    // and the check below fails.
    const RawConnection::Received received = connection.read_until_closed(5s);
    // Exactly one status line: the refusal must not be followed by a second answer on the same
    // connection.
    EXPECT_EQ(media::testing::count_status_lines(received.bytes, c.status), 1) << received.bytes;
    EXPECT_TRUE(received.closed) << "the connection was left open";
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(MediaServer, RequestsSentTogetherAreAnsweredInOrderOrTheConnectionCloses) {
  RecordingServer server;
  const std::string host = server.host_header() + "\r\n";
  const std::string served = "GET /" + server.token() + "/a.png HTTP/1.1\r\n" + host + "\r\n";
  const std::string refused = "GET /x.png HTTP/1.1\r\n" + host + "\r\n";
  struct Case {
    std::string name, first, second;
    int first_status, second_status;
  };
  const std::vector<Case> cases = {
      {"two served", served, served, 200, 200},
      {"refused, then served", refused, served, 404, 200},
      {"served, then refused", served, refused, 200, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected());
    // Both requests go out in one send, so the second is already on its way before the first can
    // be answered.
    ASSERT_TRUE(connection.send(c.first + c.second));
    const RawConnection::Received received =
        connection.read_until(5s, [](const std::string& bytes) {
          // Stops once two answers have begun and the text ends in a body or a blank line. It may
          // stop between the head and body of a second 200, which is enough, since just the status
          // lines are compared below.
          return media::testing::count_status_lines(bytes, 200) +
                         media::testing::count_status_lines(bytes, 404) ==
                     2 &&
                 (ends_with_hello(bytes) || bytes.ends_with("\r\n\r\n"));
        });
    // Searches again from one past the first status line; npos here means that no second answer
    // came.
    const std::size_t second_at =
        received.bytes.find("HTTP/1.1 ", received.bytes.find("HTTP/1.1 ") + 1);
    EXPECT_EQ(received.bytes.rfind("HTTP/1.1 " + std::to_string(c.first_status) + " ", 0), 0u)
        << received.bytes;
    // A missing second answer is accepted only if the connection was closed, because the client
    // then knows to send the request again. Silence on an open connection would leave it waiting.
    if (second_at == std::string::npos) {
      EXPECT_TRUE(received.closed) << "the second request was left hanging: " << received.bytes;
    } else {
      // 13 characters cover "HTTP/1.1 " (9), the three digits of the status and the space after
      // it.
      EXPECT_EQ(received.bytes.compare(second_at, 13,
                                       "HTTP/1.1 " + std::to_string(c.second_status) + " "),
                0)
          << received.bytes;
    }
  }
}

TEST(MediaServerLimits, ConnectionLimitFollowsTheDescriptorLimit) {
  // The expected values are a quarter of the descriptors, held between 8 and 1024: 16 gives 4,
  // raised to 8; 64 gives 16; 20000 gives 5000, lowered to 1024. The last row is the largest
  // 64-bit value, which must not wrap to something small when narrowed to unsigned.
  const std::vector<std::pair<std::uint64_t, unsigned>> cases = {
      {0, 8},       {16, 8},       {64, 16},       {1024, 256},
      {4096, 1024}, {20000, 1024}, {524288, 1024}, {~std::uint64_t{0}, 1024}};
  for (const auto& [descriptors, connections] : cases) {
    EXPECT_EQ(connection_limit_for(descriptors), connections) << descriptors;
  }
}

// A connection that never completes a request is closed after the
// first-request time-out, whatever it sent so far.
TEST(MediaServerLimits, AConnectionWithoutACompleteRequestIsClosed) {
  // The idle time-out of 30 s lies beyond the 20 s wait below, so a close seen in that time comes
  // from the one-second first-request limit.
  RecordingServer server(ConnectionLimits{1, 30, 0});
  RawConnection silent(server.port());
  RawConnection halfway(server.port());
  // Breaks off inside the Host value, so the token has been sent but the head is incomplete.
  ASSERT_TRUE(halfway.send("GET /" + server.token() + "/a.png HTTP/1.1\r\nHost: 127.0"));
  for (RawConnection* connection : {&silent, &halfway}) {
    const RawConnection::Received received = connection->read_until_closed(20s);
    EXPECT_TRUE(received.closed);
    // The connection is closed without any answer, not even an error status.
    EXPECT_EQ(received.bytes, "");
  }
  EXPECT_TRUE(server.requests().empty());
}

// The head deadline runs from accept: bytes trickling in, each well within
// any idle time-out, do not move it.
TEST(MediaServerLimits, ATricklingConnectionIsClosedAtTheHeadDeadlineThoughItKeepsSending) {
  RecordingServer server(ConnectionLimits{1, 30, 0});
  RawConnection trickling(server.port());
  // Lacks the final blank line, so even when sent in full it is no complete request. At about 145
  // bytes and 200 ms each, sending takes some 29 s, far longer than the one-second deadline.
  const std::string head = "GET /" + server.token() + "/a.png HTTP/1.1\r\n" + server.host_header() +
                           "\r\nX-Slow: " + std::string(60, 'a');
  bool closed = false;
  for (std::size_t sent = 0; sent < head.size() && !closed; ++sent) {
    if (!trickling.send(head.substr(sent, 1))) break;  // the server is gone
    // Doubles as the pause between bytes: with nothing to read it returns after 200 ms, and it
    // returns early when the server closes.
    const RawConnection::Received received = trickling.read_until_closed(200ms);
    EXPECT_EQ(received.bytes, "");
    closed = received.closed;
  }
  EXPECT_TRUE(closed) << "still open after the whole head but its end was sent";
  EXPECT_TRUE(server.requests().empty());
}

// A head that does not fit in the connection's memory is refused at once.
TEST(MediaServerLimits, AnOversizedHeadIsRefusedAndItsConnectionClosed) {
  RecordingServer server;
  struct Case {
    std::string name, head;
  };
  // Holds no HTTP version yet, so that the last case can lengthen the target itself with a query.
  const std::string target = "GET /" + server.token() + "/a.png";
  const std::string host = server.host_header() + "\r\n";
  // Each head grows to 1 MiB in a different place: one header value, the number of small headers,
  // or the request line. None of them ends with a blank line, so the refusal must come before the
  // head is complete.
  const std::vector<Case> cases = {
      {"long header", target + " HTTP/1.1\r\n" + host + "X-Big: " + std::string(1 << 20, 'a')},
      {"many headers",
       [&] {
         std::string head = target + " HTTP/1.1\r\n" + host;
         while (head.size() < (1 << 20)) head += "X-Many: aaaaaaaaaaaaaaaa\r\n";
         return head;
       }()},
      {"long target", target + "?" + std::string(1 << 20, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(server.port());
    connection.send(c.head);  // the server may stop reading before the end
    const RawConnection::Received received = connection.read_until_closed(5s);
    EXPECT_TRUE(received.closed);
    // Either status will do: 431 is for header fields that are too large, 414 for a target that is
    // too long.
    EXPECT_TRUE(received.bytes.rfind("HTTP/1.1 431 ", 0) == 0 ||
                received.bytes.rfind("HTTP/1.1 414 ", 0) == 0)
        << received.bytes.substr(0, 100);
  }
  EXPECT_TRUE(server.requests().empty());
}

// At the limit, a request with the token gets in at once: the oldest
// connection that has not shown the token makes room for it, and only that
// one.
TEST(MediaServerLimits, AtTheLimitATokenRequestTakesTheOldestIdleConnectionsPlace) {
  // Both time-outs are 60 s, far longer than the test runs, so a connection that closes here was
  // displaced and did not expire.
  RecordingServer server(ConnectionLimits{60, 60, 4});
  std::vector<std::unique_ptr<RawConnection>> idle;
  // Connecting one after another fixes the ages: idle[0] is the oldest.
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(idle.back()->connected());
  }
  // A connection that connected a moment ago may yet send its request.
  std::this_thread::sleep_for(1500ms);

  const HttpReply reply = HttpClient().fetch(server.base() + "a.png");
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(idle[0]->read_until_closed(5s).closed) << "the oldest idle connection stayed";
  // The other three must still be open: one request frees one place.
  for (int i = 1; i < 4; ++i) {
    EXPECT_FALSE(idle[i]->read_until_closed(100ms).closed) << "idle connection " << i;
  }
}

TEST(MediaServerLimits, AServedConnectionKeepsTheLongerIdleTimeoutThenCloses) {
  // The 1.5 s pause below must lie between these two limits of 1 s and 3 s; changing one of them
  // means changing the pause.
  RecordingServer server(ConnectionLimits{1, 3, 0});
  RawConnection connection(server.port());
  ASSERT_TRUE(connection.send(served_request(server, "a.png")));
  // Reading stops as soon as the body is complete, without waiting for a close, so the same
  // connection can carry the second request.
  EXPECT_TRUE(ends_with_hello(connection.read_until(5s, ends_with_hello).bytes));
  std::this_thread::sleep_for(1500ms);  // past the first-request time-out, within the idle one
  ASSERT_TRUE(connection.send(served_request(server, "b.png")));
  const RawConnection::Received second = connection.read_until(5s, ends_with_hello);
  EXPECT_TRUE(ends_with_hello(second.bytes)) << second.bytes;
  // Still open right after the answer; the next line then waits for the idle limit of 3 s to end
  // it.
  EXPECT_FALSE(second.closed);
  EXPECT_TRUE(connection.read_until_closed(20s).closed) << "left open past the idle time-out";
}

// A request waiting for its answer (a thumbnail in the queue) is not idle.
TEST(MediaServerLimits, ARequestAnsweredAfterTheIdleTimeoutStillGetsItsAnswer) {
  // The answer takes 2.5 s and both time-outs are 1 s, so a server that counted the wait as
  // idleness would close before answering. The 10 s given to the read must exceed that delay.
  RecordingServer server(ConnectionLimits{1, 1, 0});
  RawConnection connection(server.port());
  ASSERT_TRUE(connection.send(served_request(server, "slow.png")));
  const RawConnection::Received received = connection.read_until(10s, ends_with_hello);
  EXPECT_EQ(media::testing::count_status_lines(received.bytes, 200), 1) << received.bytes;
  EXPECT_TRUE(ends_with_hello(received.bytes));
}

// Connections beyond the limit wait until idle ones are closed; none is
// refused, and every request is answered once.
TEST(MediaServerLimits, IdleConnectionsBeyondTheLimitDelayRequestsButStallNone) {
  // Twelve silent connections against a limit of four: the kernel completes the TCP handshake for
  // a listening socket by itself, so connecting can succeed before the server accepts.
  RecordingServer server(ConnectionLimits{1, 1, 4});
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(idle.back()->connected());
  }
  constexpr int kClients = 16;
  // Sized before the threads start: each one writes only its own element, so no lock is needed and
  // the vector never reallocates under them.
  std::vector<long> statuses(kClients, 0);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // `i` is captured by value because the loop changes it; the rest is captured by reference and
    // stays alive until the joins below.
    clients.emplace_back([&, i] {
      statuses[i] = HttpClient().fetch(server.base() + "c" + std::to_string(i) + ".png").status;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), kClients);
  // Together with the sixteen 200s this shows that no request was lost or handed to the handler
  // twice.
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kClients));
  for (const auto& connection : idle) EXPECT_TRUE(connection->read_until_closed(10s).closed);
}

// The page (app://localhost) reads answers across origins: its fetches and
// the videos it draws on a canvas. No other origin may read them.
TEST(MediaServer, OnlyThePageOriginMayReadAnswers) {
  RecordingServer server;
  HttpClient client;
  struct Case {
    std::string origin;  // the Origin header sent, if any
    std::string allowed;
  };
  // Only an exact match is allowed. The row that continues the page's origin with another domain
  // would pass a prefix comparison, and even the server's own origin gets no permission.
  const std::vector<Case> cases = {
      {"", ""},
      {"Origin: app://localhost", "app://localhost"},
      {"Origin: http://evil.example", ""},
      {"Origin: null", ""},
      {"Origin: app://localhost.evil.example", ""},
      {"Origin: http://127.0.0.1:" + std::to_string(server.port()), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    HttpAsk ask;
    // The empty row sends no Origin header at all, which differs from sending an empty one.
    if (!c.origin.empty()) ask.headers.push_back(c.origin);
    const HttpReply reply = client.fetch(server.base() + "a.png", ask);
    // Other origins get a 200 as well: the missing header makes the browser withhold the answer
    // from the script, while the server itself does not refuse.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), c.allowed);
    // Vary is expected even without an Origin or permission, so that a cache does not hand an
    // answer made for one origin to another.
    EXPECT_EQ(reply.header("Vary"), "Origin");
  }
}

TEST(MediaServer, ADroppedOrThrowingHandlerStillAnswers500) {
  RecordingServer server;
  HttpClient client;
  // Both names end without respond() being called: one handler returns and destroys its responder,
  // the other throws. The client must see the same status and text for both.
  for (const char* name : {"drop.png", "throw.png"}) {
    const HttpReply reply = client.fetch(server.base() + name);
    EXPECT_EQ(reply.status, 500) << name;
    EXPECT_EQ(reply.body, commands::kFailedTaskText) << name;
  }
  // An ordinary request afterwards shows that neither failure took the server down.
  EXPECT_EQ(client.fetch(server.base() + "after.png").status, 200);
}

TEST(MediaServer, StoppingWhileARequestIsUnansweredNeitherAbortsNorHangs) {
  std::mutex mutex;
  // Declared before the server, like the mutex, so that both outlive the handler that refers to
  // them, even if an assertion leaves the test early.
  std::vector<MediaResponder> held;  // answered only after the server stopped
  ConnectionLimits limits;
  // Bounds how long stopping waits for open requests; this one stays unanswered throughout.
  limits.stop_grace_seconds = 1;
  auto server = std::make_unique<MediaServer>(
      [&](const HttpRequest&, MediaResponder responder) {
        std::lock_guard lock(mutex);
        held.push_back(std::move(responder));
      },
      limits);
  Result<std::string> base = server->start();
  ASSERT_TRUE(base);
  // The thread has its own copy of the url. The reply is not checked, because the test is about
  // stopping, not about what the client gets.
  std::thread client([url = *base + "x.png"] { HttpClient().fetch(url); });
  // Waits until the handler holds the responder, since stopping earlier would not test an
  // unanswered request. The lock is released on each turn, which lets the handler in.
  while (true) {
    std::lock_guard lock(mutex);
    if (!held.empty()) break;
  }
  server->stop();
  {
    std::lock_guard lock(mutex);
    // Destroys the responder after the stop but before the MediaServer object goes: the late
    // answer finds a stopped server and must not abort the process.
    held.clear();
  }
  // Returns only if the client's fetch has ended, so a connection left open by the stop would show
  // up as a hang here.
  client.join();
  server.reset();
}

class StreamingServerTest : public ::testing::Test {
 protected:
  // 25165831 bytes. The odd 7 keep the length from being a multiple of any power-of-two block of 8
  // bytes or more, so the final piece of a transfer is a partial one.
  static constexpr std::uint64_t kLength = 24 * 1024 * 1024 + 7;
  // Runs once for the whole suite, so the large file is written a single time; the tests share it
  // and must not modify it. Each test still gets its own server from SetUp.
  static void SetUpTestSuite() {
    dir_ = new media::testing::TempDir;
    content_ = new std::string(media::testing::marker_bytes(kLength));
    media::testing::write_text(dir_->file("clip.mp4"), *content_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete content_;
  }
  void SetUp() override {
    Result<std::string> base = server_.start();
    ASSERT_TRUE(base) << base.error();
    // The path becomes one encoded component after the token, which is the form dispatch receives.
    url_ = *base + media::testing::encode_uri_component(dir_->file("clip.mp4"));
  }

  static media::testing::TempDir* dir_;
  static std::string* content_;
  MediaServer server_;  // with dispatch_media_request
  std::string url_;
};
media::testing::TempDir* StreamingServerTest::dir_ = nullptr;
std::string* StreamingServerTest::content_ = nullptr;

TEST_F(StreamingServerTest, SendsTheWholeRequestedRangeWithHeadersInOrder) {
  HttpClient client;
  struct Row {
    std::string range;
    std::uint64_t first, last;
  };
  // `last` is inclusive, as in HTTP. "bytes=-4096" asks for the final 4096 bytes and so starts at
  // 25165831 - 4096 = 25161735. The first row sends no Range and still expects a 206 that covers
  // the whole file.
  const std::vector<Row> rows = {
      {"", 0, kLength - 1},
      {"Range: bytes=0-", 0, kLength - 1},
      {"Range: bytes=5000000-", 5000000, kLength - 1},
      {"Range: bytes=100-199", 100, 199},
      {"Range: bytes=-4096", kLength - 4096, kLength - 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.range);
    HttpAsk ask = HttpAsk::with_headers({"Origin: app://localhost"});
    if (!row.range.empty()) ask.headers.push_back(row.range);
    const HttpReply reply = client.fetch(url_ + "?m=1-2", ask);
    ASSERT_EQ(reply.code, CURLE_OK);
    ASSERT_EQ(reply.status, 206);
    // Both ends count: 100-199 is 199 - 100 + 1 = 100 bytes.
    const std::uint64_t count = row.last - row.first + 1;
    EXPECT_EQ(reply.header("Content-Range"), "bytes " + std::to_string(row.first) + "-" +
                                                 std::to_string(row.last) + "/" +
                                                 std::to_string(kLength));
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(count));
    ASSERT_EQ(reply.body.size(), count);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of content.
    EXPECT_TRUE(reply.body == content_->substr(row.first, count));

    std::vector<std::string> ours;
    for (const std::string& name : reply.header_names()) {
      // These two are left out of the comparison; the others must match in number and order.
      if (name != "Date" && name != "Connection") ours.push_back(name);
    }
    // The server library writes the framing header Content-Length itself,
    // after ours; it must appear once.
    EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type", "Content-Range", "Accept-Ranges",
                                              "Cache-Control", "Access-Control-Allow-Origin",
                                              "Vary", "Content-Length"}));
  }
  const HttpReply refused = client.fetch(url_, HttpAsk::with_headers({"Range: bytes=999999999-"}));
  EXPECT_EQ(refused.status, 416);
  EXPECT_EQ(refused.header("Content-Range"), "bytes */" + std::to_string(kLength));
  EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), "");
}

// Header values as the server reads them from the wire: a value holding a NUL
// byte counts as invalid (a range is then ignored, a Host refused), never as
// the part before the NUL; line ends and header positions change nothing.
TEST_F(StreamingServerTest, AHeaderValueWithANulByteIsInvalidNotCutShort) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server_.port());
  const std::string target = "GET " + url_.substr(url_.find('/', 7)) + " HTTP/1.1";
  // What an ignored range leads to: the whole file, "bytes 0-25165830/".
  const std::string whole = "Content-Range: bytes 0-" + std::to_string(kLength - 1) + "/";
  struct Case {
    std::string name, request;
    int status;
    std::string content_range;  // expected at the start of the header's line
  };
  // The literals with a NUL are given an explicit length, because std::string would otherwise stop
  // at the NUL and drop the rest. "Range: bytes=5-9" is 16 characters; with the NUL, "xyz" and two
  // line ends that makes 24. Update the number whenever the text changes.
  const std::vector<Case> cases = {
      {"plain range", target + "\r\n" + host + "\r\nRange: bytes=5-9\r\n\r\n", 206,
       "Content-Range: bytes 5-9/"},
      {"range not last, bare line ends",
       target + "\n" + host + "\nRange: bytes=5-9\nAccept: */*\n\n", 206,
       "Content-Range: bytes 5-9/"},
      {"range with a NUL, last",
       target + "\r\n" + host + "\r\n" + std::string("Range: bytes=5-9\0xyz\r\n\r\n", 24), 206,
       whole},
      {"range with a NUL, not last",
       target + "\r\n" + std::string("Range: bytes=5-9\0\r\n", 19) + host + "\r\n\r\n", 206, whole},
      {"host with a NUL", target + "\r\n" + host + std::string("\0x\r\n\r\n", 6), 403, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(server_.port());
    ASSERT_TRUE(connection.send(c.request));
    // Reading stops after the response head; the body, up to 24 MiB, is not needed.
    const RawConnection::Received received = connection.read_until(
        5s, [](const std::string& bytes) { return bytes.find("\r\n\r\n") != std::string::npos; });
    EXPECT_EQ(received.bytes.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u)
        << received.bytes.substr(0, 300);
    if (!c.content_range.empty()) {
      // The leading line end makes sure that the match starts a header line and is not part of
      // another value.
      EXPECT_NE(received.bytes.find("\r\n" + c.content_range), std::string::npos)
          << received.bytes.substr(0, 300);
    }
  }
}

TEST_F(StreamingServerTest, AClientLeavingMidBodyHarmsNothing) {
  for (int i = 0; i < 5; ++i) {
    HttpClient leaving;
    HttpAsk ask;
    ask.keep_body = false;
    // Gives up after 1 MiB of a body of about 24 MiB, so the server is still sending when the
    // client leaves.
    ask.abort_after = 1 << 20;
    const HttpReply cut = leaving.fetch(url_, ask);
    // libcurl reports this code when the write callback refuses data, so it confirms that the
    // client cut the transfer.
    EXPECT_EQ(cut.code, CURLE_WRITE_ERROR);
  }
  HttpClient client;
  const HttpReply reply = client.fetch(url_, HttpAsk::with_headers({"Range: bytes=-10"}));
  EXPECT_EQ(reply.status, 206);
  EXPECT_TRUE(reply.body == content_->substr(kLength - 10));
}

TEST(MediaServerStreaming, AFileCutShortWhileStreamingEndsTheConnectionWithoutPadding) {
  media::testing::TempDir dir;
  const std::string path = dir.file("shrinking.mp4");
  media::testing::write_text(path, media::testing::marker_bytes(64 << 20));
  MediaServer server;
  Result<std::string> base = server.start();
  ASSERT_TRUE(base);
  const std::string url = *base + media::testing::encode_uri_component(path);

  HttpClient client;
  HttpAsk ask;
  ask.keep_body = false;
  // Truncates the file to 1 MiB once the body has begun, when the response head with its length
  // has already gone out and cannot be corrected.
  ask.on_first_bytes = [&] { ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0); };
  const auto started = std::chrono::steady_clock::now();
  const HttpReply reply = client.fetch(url, ask);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  // The server can no longer deliver the promised length; closing early lets the client notice,
  // whereas filler bytes would pass for a complete file.
  EXPECT_NE(reply.code, CURLE_OK);
  EXPECT_LT(reply.body_bytes, std::uint64_t{64} << 20);
  // Uses a new client on the same url; the file now holds 1 MiB and is served as such.
  EXPECT_EQ(HttpClient().fetch(url).status, 206) << "the server still serves";
}

// A client that stops reading a body (a paused video) holds a connection and
// an open file; after the idle time-out both are let go.
TEST(MediaServerStreaming, AStreamTheClientStopsReadingIsClosedAfterTheIdleTimeout) {
  media::testing::TempDir dir;
  const std::string path = dir.file("paused.mp4");
  constexpr std::size_t kLength = 64 << 20;
  media::testing::write_text(path, media::testing::marker_bytes(kLength));
  // Names the handler explicitly because the limits follow it as the second argument.
  MediaServer server(&media::dispatch_media_request, ConnectionLimits{1, 1, 0});
  Result<std::string> base = server.start();
  ASSERT_TRUE(base);
  const std::string target =
      base->substr(base->find('/', 7)) + media::testing::encode_uri_component(path);
  RawConnection connection(server.port());
  ASSERT_TRUE(connection.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(server.port()) + "\r\n\r\n"));
  // Nothing is read for 3 s. The 64 MiB body exceeds what the socket buffers take, so sending
  // stalls, and the stall outlasts the one-second idle limit.
  std::this_thread::sleep_for(3s);
  const RawConnection::Received received = connection.read_until_closed(10s);
  EXPECT_TRUE(received.closed);
  EXPECT_EQ(received.bytes.rfind("HTTP/1.1 206 ", 0), 0u);
  // Only what was buffered before the close arrives, which is less than the file.
  EXPECT_LT(received.bytes.size(), kLength);
}

TEST_F(StreamingServerTest, HeadGivesTheHeadersOnly) {
  HttpClient client;
  const HttpReply reply = client.fetch(url_, HttpAsk::with_headers({"Range: bytes=10-"}, "HEAD"));
  EXPECT_EQ(reply.status, 206);
  // The length a GET of the same range would have: 25165831 - 10 = 25165821.
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(kLength - 10));
  EXPECT_EQ(reply.body_bytes, 0u);
}

}  // namespace
}  // namespace hmr::host
