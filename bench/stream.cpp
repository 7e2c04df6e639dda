// Streaming throughput of the media server, the way the page's media element
// reads a file (whole, and open-ended ranges at seek points that the client
// leaves early), and thumbnails per second under 2,000 concurrent requests.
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
#include <string>
#include <vector>

#include "host/media_server.h"
#include "media/image/image_codec.h"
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

// 2,000 thumbnail requests at once, each on its own connection.
double thumbnails_per_second(const std::string& base, const std::string& image_path) {
  constexpr int kRequests = 2000;
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 0L);
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
  auto discard = +[](char*, size_t size, size_t count, void*) { return size * count; };
  std::vector<CURL*> handles;
  for (int i = 0; i < kRequests; ++i) {
    CURL* easy = curl_easy_init();
    const std::string url =
        base + encode_uri_component(image_path) + "?m=" + std::to_string(i) + "-1&w=256";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 600L);
    curl_multi_add_handle(multi, easy);
    handles.push_back(easy);
  }
  const auto start = Clock::now();
  int running = 0;
  do {
    curl_multi_perform(multi, &running);
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  } while (running > 0);
  const double took = seconds_since(start);
  int answered = 0;
  for (CURL* easy : handles) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    answered += status == 200;
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
  }
  curl_multi_cleanup(multi);
  if (answered != kRequests)
    std::fprintf(stderr, "only %d of %d thumbnails\n", answered, kRequests);
  return answered / took;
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

  if (!base.empty()) {
    std::printf("peak RSS after streaming: %.1f MiB\n", peak_rss_kib() / 1024.0);
    const bool own_photo = option != "--photo";
    const std::string picture =
        own_photo ? (std::filesystem::temp_directory_path() / "hmr-bench-thumb.jpg").string()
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
    std::printf("thumbnails (2000 concurrent, 6000x4000 JPEG, w=256): %.1f per second\n",
                thumbnails_per_second(base, picture));
    if (own_photo) std::filesystem::remove(picture);
  }
  std::printf("peak RSS: %.1f MiB\n", peak_rss_kib() / 1024.0);
  std::printf("whole file: %.0f MB/s\n", whole);
  server.stop();
  return 0;
}
