/*
 * Runs the media server on its real loopback socket and talks to it through an HTTP client. One
 * group of tests gives the server a recording handler, to check which requests get through, in
 * what form, and what is answered when the handler fails. The other group uses the default handler
 * on large files on disk, to check ranges, headers and broken-off transfers. Tests that disturb
 * the server mostly end with an ordinary request, which shows that it still answers.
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
#include "media_fixtures.h"
#include "uri_component.h"

namespace hmr::host {
namespace {

using media::HttpRequest;
using media::MediaResponder;
using media::MediaResponse;
using media::testing::HttpAsk;
using media::testing::HttpClient;
using media::testing::HttpReply;

// A server whose handler records each request and answers it from another
// thread, the way dispatch does.
class RecordingServer {
 public:
  RecordingServer()
      : server_([this](const HttpRequest& request, MediaResponder responder) {
          {
            std::lock_guard lock(mutex_);
            // Recorded before the URI is looked at, so dropped and throwing requests are in the
            // list too.
            requests_.push_back(request);
          }
          if (request.uri.find("drop") != std::string::npos) return;  // responder dropped
          if (request.uri.find("throw") != std::string::npos) throw std::runtime_error("x");
          // The thread owns the responder and captures nothing of this object, so it may still be
          // running when the RecordingServer is destroyed.
          std::thread([responder = std::move(responder)]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            responder.respond(media::simple_response(200, "hello", "text/plain"));
          }).detach();
        }) {
    Result<std::string> base = server_.start();
    EXPECT_TRUE(base) << base.error();
    // Stays empty when the start failed; token() needs a started server, since its substr would
    // throw on an empty base.
    base_ = base ? *base : "";
  }
  std::vector<HttpRequest> requests() {
    // Handlers append from the server's side while the test reads, so the list is copied under the
    // lock.
    std::lock_guard lock(mutex_);
    return requests_;
  }
  const std::string& base() const { return base_; }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  std::string host_header() const { return "Host: 127.0.0.1:" + std::to_string(server_.port()); }
  std::string token() const { return base_.substr(root().size() + 1, 32); }

 private:
  std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  // Declared after the mutex and the list its handler uses, so it is destroyed before them.
  MediaServer server_;
  std::string base_;
};

// The 128 bits are 32 hex digits. Rebuilding the base from its parts also fixes the token's
// length: with a shorter or longer one, the closing slash would not fall where the comparison
// expects it.
TEST(MediaServer, BaseUrlIsLoopbackWithA128BitToken) {
  RecordingServer server;
  ASSERT_EQ(server.base(), server.root() + "/" + server.token() + "/");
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
    if (c.status == 405) {
      EXPECT_EQ(reply.header("Allow"), "GET, HEAD");
    }
  }
  EXPECT_TRUE(server.requests().empty()) << "no refused request reaches the handler";
}

// The path holds "%2500", which a single decoding would turn into "%00", so a server that decodes
// before handing on is noticed. Only the token segment is removed; the slash after it, the query
// and the escapes stay.
TEST(MediaServer, HandsTheRequestOnWithoutTheTokenAndKeepsItsEncoding) {
  RecordingServer server;
  HttpClient client;
  const HttpReply get =
      client.fetch(server.base() + "%2Fa%20b%2500.mp4?m=1-2&w=64",
                   HttpAsk::with_headers({"Range: bytes=5-", server.host_header()}));
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "hello");
  const HttpReply head = client.fetch(server.base() + "%2Fx.png", HttpAsk::with_method("HEAD"));
  EXPECT_EQ(head.status, 200);
  // The length is that of "hello", the body a GET would have received.
  EXPECT_EQ(head.header("Content-Length"), "5");
  EXPECT_EQ(head.body, "");
  // The token without a closing slash is accepted too, and leaves an empty URI for the handler.
  const HttpReply bare = client.fetch(server.root() + "/" + server.token());
  EXPECT_EQ(bare.status, 200);

  // Each fetch returned before the next began, so the list is in the order of the calls.
  const std::vector<HttpRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].uri, "/%2Fa%20b%2500.mp4?m=1-2&w=64");
  const auto range = std::find_if(requests[0].headers.begin(), requests[0].headers.end(),
                                  [](const auto& h) { return h.first == "Range"; });
  ASSERT_NE(range, requests[0].headers.end());
  EXPECT_EQ(range->second, "bytes=5-");
  EXPECT_EQ(requests[1].uri, "/%2Fx.png");
  EXPECT_EQ(requests[2].uri, "");
}

// A responder destroyed unused and an exception out of the handler must look the same to the
// client. The last request shows that the server outlived both.
TEST(MediaServer, ADroppedOrThrowingHandlerStillAnswers500) {
  RecordingServer server;
  HttpClient client;
  for (const char* name : {"drop.png", "throw.png"}) {
    const HttpReply reply = client.fetch(server.base() + name);
    EXPECT_EQ(reply.status, 500) << name;
    EXPECT_EQ(reply.body, kFailedTaskText) << name;
  }
  EXPECT_EQ(client.fetch(server.base() + "after.png").status, 200);
}

// The order matters: the request has to be in the handler's hands before stop() is called, and its
// responder is destroyed only afterwards, when the server has already stopped. The client's reply
// is not checked, only that its thread ends.
TEST(MediaServer, StoppingWhileARequestIsUnansweredNeitherAbortsNorHangs) {
  std::mutex mutex;
  std::vector<MediaResponder> held;  // answered only after the server stopped
  auto server = std::make_unique<MediaServer>([&](const HttpRequest&, MediaResponder responder) {
    std::lock_guard lock(mutex);
    held.push_back(std::move(responder));
  });
  Result<std::string> base = server->start();
  ASSERT_TRUE(base);
  std::thread client([url = *base + "x.png"] { HttpClient().fetch(url); });
  while (true) {
    // Locked anew on each turn, so that the handler can get the mutex in between to store its
    // responder.
    std::lock_guard lock(mutex);
    if (!held.empty()) break;
  }
  server->stop();
  {
    std::lock_guard lock(mutex);
    held.clear();
  }
  client.join();
  server.reset();
}

// The file is written once for the whole suite and only read by its tests, while each test gets a
// server of its own.
class StreamingServerTest : public ::testing::Test {
 protected:
  // The odd 7 bytes keep the length, 25165831, from being a multiple of a power-of-two buffer
  // size, so the last piece is a partial one.
  static constexpr std::uint64_t kLength = 24 * 1024 * 1024 + 7;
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
    // Encoding turns the slashes of the absolute path into %2F, so the whole path is a single
    // segment after the token.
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
  // Both ends are inclusive. The suffix range of 4096 bytes therefore runs from 25161735 to
  // 25165830. A request without a Range header is also answered 206, with the whole file.
  const std::vector<Row> rows = {
      {"", 0, kLength - 1},
      {"Range: bytes=0-", 0, kLength - 1},
      {"Range: bytes=5000000-", 5000000, kLength - 1},
      {"Range: bytes=100-199", 100, 199},
      {"Range: bytes=-4096", kLength - 4096, kLength - 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.range);
    HttpAsk ask;
    if (!row.range.empty()) ask.headers.push_back(row.range);
    const HttpReply reply = client.fetch(url_ + "?m=1-2", ask);
    ASSERT_EQ(reply.code, CURLE_OK);
    ASSERT_EQ(reply.status, 206);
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
      if (name != "Date" && name != "Connection") ours.push_back(name);
    }
    // The server library writes the framing header Content-Length itself,
    // after ours; it must appear once.
    EXPECT_EQ(ours, (std::vector<std::string>{"Content-Type", "Content-Range", "Accept-Ranges",
                                              "Cache-Control", "Access-Control-Allow-Origin",
                                              "Content-Length"}));
  }
  const HttpReply refused = client.fetch(url_, HttpAsk::with_headers({"Range: bytes=999999999-"}));
  EXPECT_EQ(refused.status, 416);
  EXPECT_EQ(refused.header("Content-Range"), "bytes */" + std::to_string(kLength));
  EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), "");
}

// Each round uses a new client that gives up after 1 MiB of the 24, which curl reports as a write
// error. The final request reads the last ten bytes over another connection.
TEST_F(StreamingServerTest, AClientLeavingMidBodyHarmsNothing) {
  for (int i = 0; i < 5; ++i) {
    HttpClient leaving;
    HttpAsk ask;
    ask.keep_body = false;
    ask.abort_after = 1 << 20;
    const HttpReply cut = leaving.fetch(url_, ask);
    EXPECT_EQ(cut.code, CURLE_WRITE_ERROR);
  }
  HttpClient client;
  const HttpReply reply = client.fetch(url_, HttpAsk::with_headers({"Range: bytes=-10"}));
  EXPECT_EQ(reply.status, 206);
  EXPECT_TRUE(reply.body == content_->substr(kLength - 10));
}

// The headers have already promised 64 MiB when the file shrinks to 1 MiB, so the server can only
// break off. The client has to see an error and fewer bytes than promised, and see them soon: the
// time limit catches a connection left hanging.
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
  ask.on_first_bytes = [&] { ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0); };
  const auto started = std::chrono::steady_clock::now();
  const HttpReply reply = client.fetch(url, ask);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_NE(reply.code, CURLE_OK);
  EXPECT_LT(reply.body_bytes, std::uint64_t{64} << 20);
  EXPECT_EQ(HttpClient().fetch(url).status, 206) << "the server still serves";
}

// The length is what a GET of the same range would carry, 25165821, though no body byte follows.
TEST_F(StreamingServerTest, HeadGivesTheHeadersOnly) {
  HttpClient client;
  const HttpReply reply = client.fetch(url_, HttpAsk::with_headers({"Range: bytes=10-"}, "HEAD"));
  EXPECT_EQ(reply.status, 206);
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(kLength - 10));
  EXPECT_EQ(reply.body_bytes, 0u);
}

}  // namespace
}  // namespace hmr::host
