// A small libcurl client for the media server tests and the stream benchmark.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hmr::media::testing {

// `code` tells how the transfer ended and `status` what the server replied. A 404 still has
// CURLE_OK, while a transfer cut short by `abort_after` has CURLE_WRITE_ERROR beside the status
// already received.
struct HttpReply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in order received
  std::string body;
  std::uint64_t body_bytes = 0;  // counted even when `keep_body` is false

  // Ignores case and returns the first match. A missing header and an empty one both give "";
  // header_names() tells them apart.
  std::string header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (curl_strequal(key.c_str(), name.c_str())) return value;
    }
    return {};
  }
  std::vector<std::string> header_names() const {
    std::vector<std::string> names;
    for (const auto& entry : headers) names.push_back(entry.first);
    return names;
  }
};

struct HttpAsk {
  std::string method = "GET";
  std::vector<std::string> headers;  // "Name: value"
  bool keep_body = true;
  std::uint64_t abort_after = 0;         // close the connection after this many bytes (0: never)
  std::function<void()> on_first_bytes;  // called once, when the body starts arriving

  static HttpAsk with_method(std::string name) {
    HttpAsk ask;
    ask.method = std::move(name);
    return ask;
  }
  static HttpAsk with_headers(std::vector<std::string> lines, std::string name = "GET") {
    HttpAsk ask = with_method(std::move(name));
    ask.headers = std::move(lines);
    return ask;
  }
};

// Owns one curl handle, so it cannot be copied, and one client must not be used from two threads
// at once.
class HttpClient {
 public:
  HttpClient() : curl_(curl_easy_init()) {}
  ~HttpClient() { curl_easy_cleanup(curl_); }
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The connection is reused between calls, as a browser would.
  HttpReply fetch(const std::string& url, const HttpAsk& ask = {}) {
    HttpReply reply;
    // The callbacks get pointers to these locals, which is sound because curl_easy_perform returns
    // only when the transfer is over.
    Context context{&reply, &ask};
    // Clears the options of the previous call, such as NOBODY after a HEAD, but keeps open
    // connections.
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    // Ignores proxies set in the environment.
    curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    // Keeps curl from resolving "/../" itself, so the server receives the path as written.
    curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);
    if (ask.method == "HEAD") {
      // A HEAD sent through CUSTOMREQUEST would leave curl waiting for a body that never comes.
      curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    } else if (ask.method != "GET") {
      curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, ask.method.c_str());
    }
    curl_slist* list = nullptr;
    for (const std::string& header : ask.headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
    reply.code = curl_easy_perform(curl_);
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    // curl does not copy the list, so it is freed only after the transfer.
    curl_slist_free_all(list);
    return reply;
  }

 private:
  struct Context {
    HttpReply* reply;
    const HttpAsk* ask;
  };
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* context = static_cast<Context*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      context->reply->headers.clear();  // a new status line starts a new header block
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      // "Name: value" leaves " value" after the colon, trimmed here to "value"; a value of spaces
      // only becomes empty.
      value.erase(0, value.find_first_not_of(' '));
      context->reply->headers.emplace_back(line.substr(0, colon), value);
    }
    return size * count;
  }
  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* context = static_cast<Context*>(user);
    const size_t bytes = size * count;
    // Tested before the count grows, so the hook runs on the first chunk only.
    if (context->reply->body_bytes == 0 && context->ask->on_first_bytes) {
      context->ask->on_first_bytes();
    }
    context->reply->body_bytes += bytes;
    if (context->ask->keep_body) context->reply->body.append(data, bytes);
    // Checked after the whole chunk is counted and kept, so `body_bytes` can exceed the limit:
    // with a limit of 1000, a first chunk of 4096 bytes ends at 4096.
    if (context->ask->abort_after != 0 && context->reply->body_bytes >= context->ask->abort_after) {
      return 0;  // curl closes the connection
    }
    return bytes;
  }

  CURL* curl_;
};

}  // namespace hmr::media::testing
