/*
 * Runs one HTTPS GET on libcurl and feeds the response to a `BodySink`. `http_get` sets up a
 * handle and blocks in `easy_perform`, while curl calls back with header lines and body bytes; a
 * `Transfer` on its stack carries the state between them. `start_body` stands between headers and
 * body: it judges the status and opens the sink once, at the first bytes or, for an empty body,
 * after the transfer. An error raised in a callback is kept in `failure` and returned ahead of
 * curl's.
 */
#include "transcode/http_client.h"

#include <strings.h>

#include <memory>
#include <mutex>

#include "transcode/install_libraries.h"

namespace hmr::transcode {
namespace {

constexpr long kTransferBufferBytes = 262'144;

struct CurlDeleter {
  const CurlFunctions* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};

// curl's global set-up runs once per process; threads that arrive meanwhile wait in `call_once`
// until it is done.
void init_curl_once(const CurlFunctions& curl) {
  static std::once_flag once;
  std::call_once(once, [&curl] { curl.global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one transfer, reached from curl's callbacks.
struct Transfer {
  const CurlFunctions* curl = nullptr;
  CURL* handle = nullptr;
  std::string url;
  BodySink* sink = nullptr;
  ResponseHead head;
  bool started = false;
  std::optional<Error> failure;  // ours, ahead of curl's own text
};

std::string status_text(Transfer& transfer, long status) {
  char* effective = nullptr;
  long redirects = 0;
  transfer.curl->easy_getinfo(transfer.handle, CURLINFO_EFFECTIVE_URL, &effective);
  transfer.curl->easy_getinfo(transfer.handle, CURLINFO_REDIRECT_COUNT, &redirects);
  std::string text = std::string(effective ? effective : transfer.url) + ": status code " +
                     std::to_string(status);
  if (redirects > 0) text += " (redirected from " + transfer.url + ")";
  return text;
}

// Checks the final status and hands the head to the sink, once.
bool start_body(Transfer& transfer) {
  if (transfer.started) return true;
  // Set before the checks, so it means tried, not passed: after a failure a second call would
  // return true, which is why `http_get` looks at `failure` first.
  transfer.started = true;
  transfer.curl->easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.head.status);
  if (transfer.head.status >= 400) {
    transfer.failure = Error{status_text(transfer, transfer.head.status)};
    return false;
  }
  if (Status started = transfer.sink->on_start(transfer.head); !started) {
    transfer.failure = std::move(started).take_error();
    return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Each response of a redirect chain starts with its status line; only the
  // last response's headers count.
  if (line.starts_with("HTTP/")) {
    // A 302 with length 154 followed by a 200 with length 80000000 thus leaves only the second
    // value.
    transfer.head.content_length.reset();
    return line.size();
  }
  constexpr std::string_view kName = "content-length:";
  // Header names ignore case, and the line has no terminating zero, so its size is checked before
  // the comparison. Within one response the first value stays.
  if (!transfer.head.content_length && line.size() >= kName.size() &&
      strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
    transfer.head.content_length = std::string(value);
  }
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  size_t bytes = size * count;
  // Returning fewer bytes than were given makes curl abort the transfer; the reason is already in
  // `failure`.
  if (!start_body(transfer)) return 0;
  if (Status taken = transfer.sink->on_chunk(std::string_view(data, bytes)); !taken) {
    transfer.failure = std::move(taken).take_error();
    return 0;
  }
  return bytes;
}

class TextSink : public BodySink {
 public:
  explicit TextSink(size_t max_bytes) : max_bytes_(max_bytes) {}
  Status on_start(const ResponseHead&) override { return ok_status(); }
  Status on_chunk(std::string_view bytes) override {
    // Tested before appending, so the text never grows past the limit; exactly `max_bytes` still
    // passes. curl has already unpacked gzip, so unpacked bytes are counted.
    if (text_.size() + bytes.size() > max_bytes_) return Error{"response too large"};
    text_.append(bytes);
    return ok_status();
  }
  std::string take() { return std::move(text_); }

 private:
  size_t max_bytes_;
  std::string text_;
};

}  // namespace

Status http_get(const std::string& url, const HttpConfig& config, BodySink& sink) {
  Result<const CurlFunctions*> library = curl_library();
  if (!library) return std::move(library).take_error();
  const CurlFunctions& lib = **library;
  init_curl_once(lib);
  std::unique_ptr<CURL, CurlDeleter> handle(lib.easy_init(), CurlDeleter{&lib});
  if (!handle) return Error{"curl could not be initialised"};
  CURL* curl = handle.get();
  Transfer transfer{&lib, curl, url, &sink, {}, false, std::nullopt};
  char error_buffer[CURL_ERROR_SIZE] = {};
  // libcurl's own identity: feeds refuse requests without any User-Agent.
  std::string user_agent = std::string("libcurl/") + lib.version_info(CURLVERSION_NOW)->version;

  lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(curl, CURLOPT_MAXREDIRS, config.max_redirects);
  lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, config.connect_timeout_seconds);
  // Works with the next option: less than 1 byte per second throughout the stall time ends the
  // transfer.
  lib.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  lib.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, config.stall_timeout_seconds);
  lib.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  lib.easy_setopt(curl, CURLOPT_PROXY, "");  // direct only; proxy variables are not read
  // Keeps curl from using signals for time-outs, since a signal concerns the whole process and not
  // just this transfer's thread.
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!config.ca_file.empty()) lib.easy_setopt(curl, CURLOPT_CAINFO, config.ca_file.c_str());
  lib.easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
  lib.easy_setopt(curl, CURLOPT_BUFFERSIZE, kTransferBufferBytes);
  lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  lib.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = lib.easy_perform(curl);
  // Comes before `code`: a callback that refuses makes curl report a mere write error, which would
  // hide the status text or the sink's.
  if (transfer.failure) return *transfer.failure;
  if (code != CURLE_OK) {
    return Error{error_buffer[0] != '\0' ? std::string(error_buffer) : lib.easy_strerror(code)};
  }
  // After a body with bytes this returns true at once. Without one, `on_body` may never have run,
  // so the status is judged here and a 404 with no body still fails.
  if (!start_body(transfer)) return *transfer.failure;  // an empty body
  return ok_status();
}

Result<std::string> http_get_text(const std::string& url, const HttpConfig& config,
                                  size_t max_bytes) {
  TextSink sink(max_bytes);
  if (Status got = http_get(url, config, sink); !got) return std::move(got).take_error();
  return sink.take();
}

}  // namespace hmr::transcode
