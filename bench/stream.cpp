// Streaming throughput of the media server, the way the page's media element
// reads a file (whole, and open-ended ranges at seek points that the client
// leaves early), and thumbnails per second under 2,000 concurrent requests;
// then, in a server under a descriptor limit of 1024, what another local
// process holding 1,100 connections costs the page (bench/hostile_load.h):
// the same burst next to idle connections (every thumbnail answered once),
// single page requests next to idle ones (answered at once) and next to ones
// that trickle a request head without the token (answered within 2 s, the
// trickling ones closed by the server within 30 s). The exit status says
// whether all of that held.
//
//   stream FILE              our server (dispatch_media_request) on loopback
//   stream FILE --url URL    the same client against another server (nginx)
//   stream FILE --photo JPEG thumbnails of that photo instead of a generated one
//
// Prints peak RSS and each figure; the last line is the whole-file MB/s.
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "hostile_load.h"
#include "media/image/image_codec.h"
#include "media/media_dispatch.h"
#include "host/http_client.h"
#include "media/uri_component.h"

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

// `all_answered` tells whether every one of them was answered with 200.
double thumbnails_per_second(const std::string& base, const std::string& image_path,
                             bool& all_answered) {
  const BurstResult burst = thumbnail_burst(base, image_path);
  all_answered = burst.ok == 2000;
  if (!all_answered) {
    std::fprintf(stderr, "only %d of 2000 thumbnails (%d other status, %d unanswered)\n", burst.ok,
                 burst.other, burst.failed);
  }
  return burst.ok / burst.seconds;
}

// The page's side of the burst case: 2,000 thumbnails at once, each on its
// own connection. Arguments: base URL, photo.
hmr::bench::PageFigures burst_job(const std::vector<std::string>& arguments) {
  const BurstResult burst = thumbnail_burst(arguments[0], arguments[1], std::chrono::seconds(300));
  return {burst.ok, burst.other, burst.failed, burst.seconds, 0};
}

// The page's side of the idle and trickling cases: after `warm-up` seconds,
// one request at a time for `duration` seconds, each on a fresh connection
// (the worst case: a connection kept alive is already in), in turn a
// thumbnail, the whole photo and the first MiB of the video. Arguments: base
// URL, photo, video, warm-up, duration.
hmr::bench::PageFigures page_requests_job(const std::vector<std::string>& arguments) {
  const std::string& base = arguments[0];
  const std::string photo = base + encode_uri_component(arguments[1]);
  const std::string video = base + encode_uri_component(arguments[2]) + "?m=1-2";
  std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(arguments[3])));
  const auto duration = std::chrono::duration<double>(std::stod(arguments[4]));
  hmr::bench::PageFigures figures;
  const auto start = Clock::now();
  for (int i = 0; Clock::now() - start < duration; ++i) {
    std::string url;
    HttpAsk ask;
    ask.keep_body = false;
    switch (i % 3) {
      case 0:
        url = photo + "?m=page" + std::to_string(i) + "&w=256";
        break;
      case 1:
        url = photo + "?m=page" + std::to_string(i);
        break;
      default:
        url = video;
        ask.headers.push_back("Range: bytes=0-1048575");
    }
    HttpClient client;
    const auto asked = Clock::now();
    const HttpReply reply = client.fetch(url, ask);
    figures.slowest = std::max(figures.slowest, seconds_since(asked));
    if (reply.code != CURLE_OK) {
      ++figures.failed;
    } else if (reply.status == 200 || reply.status == 206) {
      ++figures.ok;
    } else {
      ++figures.other;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  figures.seconds = seconds_since(start);
  return figures;
}

// A server as the program runs it, started under the descriptor limit.
struct LimitedServer {
  std::mutex mutex;
  std::multiset<std::string> seen;  // each request's distinct query, as it reached the server
  hmr::host::MediaServer server{
      [this](const hmr::media::HttpRequest& request, hmr::media::MediaResponder responder) {
        {
          std::lock_guard lock(mutex);
          seen.insert(request.uri);
        }
        hmr::media::dispatch_media_request(request, std::move(responder));
      }};
  std::string base;

  bool start() {
    hmr::Result<std::string> started = server.start();
    if (!started) std::fprintf(stderr, "%s\n", started.error().c_str());
    base = started ? *started : "";
    return bool(started);
  }
};

constexpr rlim_t kDescriptors = 1024;

// The burst next to 1,100 idle connections: every request answered exactly
// once, with 200.
bool idle_connection_burst(hmr::bench::HostileLoad& load, const std::string& photo) {
  LimitedServer limited;
  if (!limited.start()) return false;
  const long rss_before = status_kib("VmRSS");
  reset_peak_rss();
  const hmr::bench::LoadReport report = load.run(limited.server.port(), hmr::bench::Holding::kIdle,
                                                 &burst_job, {limited.base, photo});
  const long peak = status_kib("VmHWM");
  limited.server.stop();
  std::size_t distinct = 0, repeated = 0;
  for (auto at = limited.seen.begin(); at != limited.seen.end();
       at = limited.seen.upper_bound(*at)) {
    ++distinct;
    if (limited.seen.count(*at) > 1) ++repeated;
  }
  const hmr::bench::PageFigures& burst = report.page;
  std::printf(
      "thumbnails next to %d idle connections (descriptor limit %d): %d x 200, %d other, "
      "%d unanswered, in %.1f s (%.1f per second); %zu reached the server, %zu twice; idle "
      "connections closed by the server and reopened: %d, not opened: %d\n",
      hmr::bench::HostileLoad::kConnections, static_cast<int>(kDescriptors), burst.ok, burst.other,
      burst.failed, burst.seconds, burst.ok / burst.seconds, limited.seen.size(), repeated,
      report.held.closed_by_server, report.held.refused);
  std::printf("RSS during that burst: %.1f MiB before, peak %.1f MiB\n", rss_before / 1024.0,
              peak / 1024.0);
  return burst.ok == 2000 && limited.seen.size() == 2000 && distinct == 2000;
}

// The page's requests next to 1,100 held connections, idle or trickling (or
// none, for comparison). Idle: answered at once (within kAtOnce). Trickling:
// answered within 2 s, and every trickling connection closed by the server
// within 30 s.
bool page_requests_next_to(hmr::bench::HostileLoad& load, hmr::bench::Holding holding,
                           const std::string& photo, const std::string& video) {
  constexpr double kAtOnce = 0.5;
  constexpr double kTrickledAnswer = 2;
  constexpr double kTrickledLife = 30;
  const bool trickling = holding == hmr::bench::Holding::kTrickling;
  LimitedServer limited;
  if (!limited.start()) return false;
  // Trickling: the first requests after the 5 s time-out a byte would restart,
  // the last ones once every trickling connection could have been open 30 s.
  const std::string warm_up = trickling ? "6" : "2";
  const std::string duration = trickling ? "28" : "10";
  const hmr::bench::LoadReport report = load.run(limited.server.port(), holding, &page_requests_job,
                                                 {limited.base, photo, video, warm_up, duration});
  limited.server.stop();
  const hmr::bench::PageFigures& page = report.page;
  const hmr::bench::HeldFigures& held = report.held;
  const char* next_to = holding == hmr::bench::Holding::kNone ? "alone"
                        : trickling                           ? "next to 1100 trickling connections"
                                                              : "next to 1100 idle connections";
  std::printf(
      "page requests %s (descriptor limit %d): %d answered, %d other, %d unanswered, "
      "slowest %.3f s",
      next_to, static_cast<int>(kDescriptors), page.ok, page.other, page.failed, page.slowest);
  if (holding != hmr::bench::Holding::kNone) {
    std::printf(
        "; held connections closed by the server: %d of %d opened (longest life %.1f s), "
        "oldest still open at the end %.1f s",
        held.closed_by_server, held.opened, held.longest_life, held.oldest_at_end);
  }
  std::printf("\n");
  const bool answered = page.ok > 0 && page.other == 0 && page.failed == 0;
  if (!trickling) return answered && page.slowest <= kAtOnce;
  return answered && page.slowest <= kTrickledAnswer && held.longest_life <= kTrickledLife &&
         held.oldest_at_end <= kTrickledLife;
}

// The three cases in one run, each with a server started under a
// descriptor limit of 1024 (soft and hard), as on a usual desktop.
bool hostile_connection_cases(hmr::bench::HostileLoad& load, const std::string& photo,
                              const std::string& video) {
  const rlimit limit{kDescriptors, kDescriptors};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::perror("setrlimit");
    return false;
  }
  const bool burst = idle_connection_burst(load, photo);
  if (!burst)
    std::fprintf(stderr, "not every thumbnail next to the idle connections was answered once\n");
  page_requests_next_to(load, hmr::bench::Holding::kNone, photo, video);
  const bool idle = page_requests_next_to(load, hmr::bench::Holding::kIdle, photo, video);
  if (!idle)
    std::fprintf(stderr, "a page request next to the idle connections was slow or unanswered\n");
  const bool trickling = page_requests_next_to(load, hmr::bench::Holding::kTrickling, photo, video);
  if (!trickling) {
    std::fprintf(stderr,
                 "a page request next to the trickling connections was slow or unanswered, or a "
                 "trickling connection stayed open too long\n");
  }
  return burst && idle && trickling;
}

// A 24-megapixel JPEG, the size a camera writes. Made in a child process so
// that its pixel memory does not count in our peak RSS.
bool write_camera_jpeg(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    hmr::media::image::Image source{6000, 4000, hmr::media::image::PixelLayout::kRgb8, {}};
    source.pixels.resize(6000ull * 4000 * 3);
    for (std::size_t i = 0; i < source.pixels.size(); ++i) {
      source.pixels[i] = static_cast<std::uint8_t>((i * 13) ^ (i >> 11));
    }
    auto jpeg = hmr::media::image::encode_jpeg(source, 90);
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
  hmr::bench::HostileLoad hostile_load;
  const std::string file = std::filesystem::absolute(argv[1]).string();
  std::error_code error;
  const std::uint64_t length = std::filesystem::file_size(file, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), error.message().c_str());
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
    bool burst_answered = false;
    std::printf("thumbnails (2000 concurrent, 6000x4000 JPEG, w=256): %.1f per second\n",
                thumbnails_per_second(base, picture, burst_answered));
    std::printf("peak RSS during that burst: %.1f MiB\n", status_kib("VmHWM") / 1024.0);
    server.stop();
    all_answered = hostile_connection_cases(hostile_load, picture, file) && burst_answered;
    if (own_photo) std::filesystem::remove(picture);
  }
  hostile_load.finish();
  std::printf("peak RSS: %.1f MiB\n", peak_rss_kib() / 1024.0);
  std::printf("whole file: %.0f MB/s\n", whole);
  server.stop();
  return all_answered ? 0 : 1;
}
