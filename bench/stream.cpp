// Streaming throughput of the media server, the way the page's media element
// reads a file (whole, and open-ended ranges at seek points that the client
// leaves early), and thumbnails per second under 2,000 concurrent requests;
// then the same burst with 1,100 idle connections held open next to it by
// another process, with the server under a descriptor limit of 1024.
//
//   stream FILE              our server (dispatch_media_request) on loopback
//   stream FILE --url URL    the same client against another server (nginx)
//   stream FILE --photo JPEG thumbnails of that photo instead of a generated one
//
// Prints peak RSS and each figure; the last line is the whole-file MB/s.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/media_server.h"
#include "media/image/image_codec.h"
#include "media/media_dispatch.h"
#include "media_server/http_client.h"
#include "media_server/uri_component.h"

namespace {

using hmr::media::testing::encode_uri_component;
using hmr::media::testing::HttpAsk;
using hmr::media::testing::HttpClient;
using hmr::media::testing::HttpReply;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

// Starts a new peak (VmHWM) from the present RSS.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Best of three whole-file reads.
double whole_file_mbps(const std::string& url, std::uint64_t length) {
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    HttpClient client;
    HttpAsk ask;
    ask.keep_body = false;
    const auto start = Clock::now();
    const HttpReply reply = client.fetch(url, ask);
    const double took = seconds_since(start);
    if (reply.code != CURLE_OK || reply.body_bytes != length) {
      std::fprintf(stderr, "whole read failed: curl %d, status %ld, %llu bytes\n", reply.code,
                   reply.status, static_cast<unsigned long long>(reply.body_bytes));
      std::exit(1);
    }
    best = std::max(best, megabytes(reply.body_bytes) / took);
  }
  return best;
}

// The media element's pattern: a first request without Range, then an
// open-ended "bytes=N-" at each seek point, each left after 48 MB.
double range_pattern_mbps(const std::string& url, std::uint64_t length) {
  constexpr std::uint64_t kReadPerSeek = 48'000'000;
  constexpr int kSeeks = 16;
  std::uint64_t received = 0;
  const auto start = Clock::now();
  for (int seek = 0; seek <= kSeeks; ++seek) {
    HttpClient client;
    HttpAsk ask;
    ask.keep_body = false;
    ask.abort_after = kReadPerSeek;
    if (seek > 0) {
      const std::uint64_t at = length / kSeeks * static_cast<std::uint64_t>(seek - 1);
      ask.headers.push_back("Range: bytes=" + std::to_string(at) + "-");
    }
    const HttpReply reply = client.fetch(url, ask);
    if (reply.status != 200 && reply.status != 206) {
      std::fprintf(stderr, "range read failed: status %ld\n", reply.status);
      std::exit(1);
    }
    received += reply.body_bytes;
  }
  return megabytes(received) / seconds_since(start);
}

struct BurstResult {
  int ok = 0;      // answered 200
  int other = 0;   // answered with another status
  int failed = 0;  // no answer (connection refused, reset, timed out)
  double seconds = 0;
};

// 2,000 thumbnail requests at once, each on its own connection, closed when
// answered; those still open after `limit` count as unanswered.
BurstResult thumbnail_burst(const std::string& base, const std::string& image_path,
                            std::chrono::seconds limit = std::chrono::seconds(600)) {
  constexpr int kRequests = 2000;
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 0L);
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
  // Keeps the start of each body, to tell what a failed answer said.
  auto keep_start = +[](char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    if (body->size() < 200) body->append(data, std::min<size_t>(size * count, 200));
    return size * count;
  };
  std::vector<std::string> bodies(kRequests);
  std::vector<CURL*> handles;
  for (int i = 0; i < kRequests; ++i) {
    CURL* easy = curl_easy_init();
    const std::string url =
        base + encode_uri_component(image_path) + "?m=" + std::to_string(i) + "-1&w=256";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_start);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[static_cast<std::size_t>(i)]);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &bodies[static_cast<std::size_t>(i)]);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 600L);
    curl_multi_add_handle(multi, easy);
    handles.push_back(easy);
  }
  const auto start = Clock::now();
  int running = 0;
  do {
    curl_multi_perform(multi, &running);
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  } while (running > 0 && Clock::now() - start < limit);
  BurstResult result;
  result.seconds = seconds_since(start);
  result.failed = running;
  CURLMsg* message = nullptr;
  int queued = 0;
  while ((message = curl_multi_info_read(multi, &queued)) != nullptr) {
    if (message->msg != CURLMSG_DONE) continue;
    long status = 0;
    curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
    if (message->data.result != CURLE_OK) {
      ++result.failed;
    } else if (status == 200) {
      ++result.ok;
    } else {
      std::string* body = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &body);
      if (result.other++ == 0) {
        std::fprintf(stderr, "first other answer: %ld %s\n", status,
                     body ? body->substr(0, 120).c_str() : "");
      }
    }
  }
  for (CURL* easy : handles) {
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
  }
  curl_multi_cleanup(multi);
  return result;
}

double thumbnails_per_second(const std::string& base, const std::string& image_path) {
  const BurstResult burst = thumbnail_burst(base, image_path);
  if (burst.ok != 2000) {
    std::fprintf(stderr, "only %d of 2000 thumbnails (%d other status, %d unanswered)\n", burst.ok,
                 burst.other, burst.failed);
  }
  return burst.ok / burst.seconds;
}

// The load of the idle-connection case, run in a child process (forked
// before any thread starts) so that its 3,100 sockets do not count against
// the server's descriptor limit: 1,100 connections that never send a byte,
// each opened again as soon as the server closes it, held while the
// thumbnail burst runs.
class IdleLoad {
 public:
  static constexpr int kIdle = 1100;

  struct Report {
    BurstResult burst;
    int reopened = 0;  // idle connections the server closed and we opened again
    int refused = 0;   // idle connections that could not be opened
  };

  IdleLoad() {
    if (::pipe(to_child_) != 0 || ::pipe(to_parent_) != 0) std::exit(1);
    child_ = fork();
    if (child_ < 0) std::exit(1);
    if (child_ == 0) {
      ::close(to_child_[1]);
      ::close(to_parent_[0]);
      _exit(run_child());
    }
    ::close(to_child_[0]);
    ::close(to_parent_[1]);
  }

  // Parent: hands the child the server and the photo, waits for its report.
  Report run(std::uint16_t port, const std::string& base, const std::string& photo) {
    const std::string message = std::to_string(port) + "\n" + base + "\n" + photo + "\n";
    if (::write(to_child_[1], message.data(), message.size()) !=
        static_cast<ssize_t>(message.size())) {
      std::exit(1);
    }
    Report report;
    if (::read(to_parent_[0], &report, sizeof report) != sizeof report) std::exit(1);
    int status = 0;
    ::waitpid(child_, &status, 0);
    return report;
  }

  // Parent: the child was not needed.
  void dismiss() {
    ::close(to_child_[1]);
    ::waitpid(child_, nullptr, 0);
  }

 private:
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

  int run_child() {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(to_child_[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
      if (std::count(text.begin(), text.end(), '\n') == 3) break;
    }
    if (std::count(text.begin(), text.end(), '\n') != 3) return 0;  // dismissed
    const std::size_t first = text.find('\n'), second = text.find('\n', first + 1);
    const auto port = static_cast<std::uint16_t>(std::atoi(text.c_str()));
    const std::string base = text.substr(first + 1, second - first - 1);
    const std::string photo = text.substr(second + 1, text.size() - second - 2);

    Report report;
    std::vector<pollfd> idle;
    for (int i = 0; i < kIdle; ++i) {
      const int fd = connect_to(port);
      if (fd < 0) ++report.refused;
      idle.push_back({fd, POLLIN, 0});
    }
    std::atomic<bool> done{false};
    std::thread holder([&] {
      while (!done) {
        if (::poll(idle.data(), idle.size(), 100) <= 0) continue;
        for (pollfd& entry : idle) {
          if (entry.fd < 0 || entry.revents == 0) continue;
          char byte;
          if (::recv(entry.fd, &byte, 1, MSG_DONTWAIT) > 0) continue;
          ::close(entry.fd);
          entry.fd = connect_to(port);
          ++(entry.fd < 0 ? report.refused : report.reopened);
        }
      }
    });
    report.burst = thumbnail_burst(base, photo, std::chrono::seconds(300));
    done = true;
    holder.join();
    for (const pollfd& entry : idle) {
      if (entry.fd >= 0) ::close(entry.fd);
    }
    return ::write(to_parent_[1], &report, sizeof report) == sizeof report ? 0 : 1;
  }

  int to_child_[2] = {-1, -1};
  int to_parent_[2] = {-1, -1};
  pid_t child_ = -1;
};

// The burst next to the idle load, served by a server started under a
// descriptor limit of 1024 (soft and hard), as on a usual desktop. Every
// request must be answered exactly once, with 200.
bool idle_connection_burst(IdleLoad& load, const std::string& photo) {
  constexpr rlim_t kDescriptors = 1024;
  const rlimit limit{kDescriptors, kDescriptors};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::perror("setrlimit");
    return false;
  }
  std::mutex mutex;
  std::multiset<std::string> seen;  // each request's distinct query, as it reached the server
  hmr::host::MediaServer server(
      [&](const hmr::media::HttpRequest& request, hmr::media::MediaResponder responder) {
        {
          std::lock_guard lock(mutex);
          seen.insert(request.uri);
        }
        hmr::media::dispatch_media_request(request, std::move(responder));
      });
  hmr::Result<std::string> base = server.start();
  if (!base) {
    std::fprintf(stderr, "%s\n", base.error().c_str());
    return false;
  }
  const long rss_before = status_kib("VmRSS");
  reset_peak_rss();
  const IdleLoad::Report report = load.run(server.port(), *base, photo);
  const long peak = status_kib("VmHWM");
  server.stop();
  std::size_t distinct = 0, repeated = 0;
  for (auto at = seen.begin(); at != seen.end(); at = seen.upper_bound(*at)) {
    ++distinct;
    if (seen.count(*at) > 1) ++repeated;
  }
  const BurstResult& burst = report.burst;
  std::printf(
      "thumbnails next to %d idle connections (descriptor limit %d): %d x 200, %d other, "
      "%d unanswered, in %.1f s (%.1f per second); %zu reached the server, %zu twice; idle "
      "connections closed by the server and reopened: %d, not opened: %d\n",
      IdleLoad::kIdle, static_cast<int>(kDescriptors), burst.ok, burst.other, burst.failed,
      burst.seconds, burst.ok / burst.seconds, seen.size(), repeated, report.reopened,
      report.refused);
  std::printf("RSS during that burst: %.1f MiB before, peak %.1f MiB\n", rss_before / 1024.0,
              peak / 1024.0);
  return burst.ok == 2000 && seen.size() == 2000 && distinct == 2000;
}

// A 24-megapixel JPEG, the size a camera writes. Made in a child process so
// that its pixel memory does not count in our peak RSS.
bool write_camera_jpeg(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    hmr::image::Image source{6000, 4000, hmr::image::PixelLayout::kRgb8, {}};
    source.pixels.resize(6000ull * 4000 * 3);
    for (std::size_t i = 0; i < source.pixels.size(); ++i) {
      source.pixels[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 11));
    }
    auto jpeg = hmr::image::encode_jpeg(source, 90);
    FILE* out = jpeg ? std::fopen(path.c_str(), "wb") : nullptr;
    if (out == nullptr) _exit(1);
    std::fwrite(jpeg->data(), 1, jpeg->size(), out);
    _exit(std::fclose(out) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc == 4 ? argv[2] : "";
  if (argc != 2 && option != "--url" && option != "--photo") {
    std::fprintf(stderr, "usage: stream FILE [--url URL | --photo JPEG]\n");
    return 2;
  }
  // Forked first, while this process has no other thread.
  IdleLoad idle_load;
  const std::string file = std::filesystem::absolute(argv[1]).string();
  std::error_code error;
  const std::uint64_t length = std::filesystem::file_size(file, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), error.message().c_str());
    idle_load.dismiss();
    return 2;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);

  hmr::host::MediaServer server;
  std::string url;
  std::string base;
  if (option == "--url") {
    url = argv[3];
  } else {
    hmr::Result<std::string> started = server.start();
    if (!started) {
      std::fprintf(stderr, "%s\n", started.error().c_str());
      return 1;
    }
    base = *started;
    url = base + encode_uri_component(file) + "?m=1-" + std::to_string(length);
  }

  std::printf("file: %s, %.0f MB\n", file.c_str(), megabytes(length));
  const double pattern = range_pattern_mbps(url, length);
  std::printf("range pattern (17 requests, each left after 48 MB): %.0f MB/s\n", pattern);
  const double whole = whole_file_mbps(url, length);

  bool all_answered = true;
  if (!base.empty()) {
    std::printf("peak RSS after streaming: %.1f MiB\n", peak_rss_kib() / 1024.0);
    const bool own_photo = option != "--photo";
    const std::string picture = own_photo
                                    ? (std::filesystem::temp_directory_path() /
                                       ("hmr-bench-thumb-" + std::to_string(::getpid()) + ".jpg"))
                                          .string()
                                    : std::filesystem::absolute(argv[3]).string();
    if (own_photo && !write_camera_jpeg(picture)) return 1;
    {
      HttpClient client;
      const auto start = Clock::now();
      for (int i = 0; i < 5; ++i) {
        client.fetch(base + encode_uri_component(picture) + "?m=x" + std::to_string(i) + "&w=256");
      }
      std::printf("one thumbnail alone: %.0f ms\n", seconds_since(start) / 5 * 1000);
    }
    reset_peak_rss();
    std::printf("thumbnails (2000 concurrent, 6000x4000 JPEG, w=256): %.1f per second\n",
                thumbnails_per_second(base, picture));
    std::printf("peak RSS during that burst: %.1f MiB\n", status_kib("VmHWM") / 1024.0);
    server.stop();
    all_answered = idle_connection_burst(idle_load, picture);
    if (own_photo) std::filesystem::remove(picture);
    if (!all_answered) {
      std::fprintf(stderr, "not every thumbnail next to the idle connections was answered once\n");
    }
  } else {
    idle_load.dismiss();
  }
  std::printf("peak RSS: %.1f MiB\n", peak_rss_kib() / 1024.0);
  std::printf("whole file: %.0f MB/s\n", whole);
  server.stop();
  return all_answered ? 0 : 1;
}
