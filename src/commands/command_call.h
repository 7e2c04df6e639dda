// One call of a page command: name, named arguments, and a responder that
// answers the page exactly once.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "base/result.h"
#include "commands/host_handle.h"

namespace hmr::commands {

// The text a call gets when its background work failed unexpectedly (a body
// threw, or its responder was dropped unanswered).
inline constexpr const char* kFailedTaskText = "task failed: the background work ended unexpectedly";

// The text for a failure that was thrown instead of returned: a thread or
// another resource the system refused gives its OS text ("Resource
// temporarily unavailable (os error 11)"), anything else kFailedTaskText.
std::string thrown_failure_text(std::exception_ptr failure);

// One-shot answer to a page call. Thread-safe to hand over; answering twice
// is ignored. Destroying an unanswered responder rejects with kFailedTaskText,
// so a call can never hang.
class Responder {
 public:
  // Answers carry ordered_json, so records with a fixed field order reach the
  // page in that order (sorted objects stay sorted).
  using Sink = std::function<void(bool ok, ordered_json value_or_text)>;

  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  Responder& operator=(Responder&& other) noexcept {
    if (this != &other) {
      drop();
      sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder() { drop(); }

  void resolve(ordered_json value) { send(true, std::move(value)); }
  void reject(std::string text) { send(false, ordered_json(std::move(text))); }
  bool answered() const { return !sink_; }

 private:
  void send(bool ok, ordered_json payload) {
    if (!sink_) return;
    Sink sink = std::exchange(sink_, nullptr);
    sink(ok, std::move(payload));
  }
  void drop() {
    if (sink_) reject(kFailedTaskText);
  }
  Sink sink_;
};

struct CommandCall {
  std::string name;
  json args = json::object();
  Responder responder;
  std::string window_label;
  HostHandle host;
};

// The host's texts for arguments that are missing or of the wrong type.
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

// Reads argument `key` of `call` as T (std::string, bool, double, json,
// std::vector<std::string>). A missing key or a value of another type gives
// the host's text as the error.
template <class T>
Result<T> take_arg(const CommandCall& call, std::string_view key);

// Reads argument `key` as one file-system path, or as a list of them: every
// path of the page enters here. Besides the texts of take_arg, a path with a
// NUL byte gives "Invalid argument (os error 22)", since the C calls behind
// every command would cut it short and reach another file.
Result<std::string> take_path_arg(const CommandCall& call, std::string_view key);
Result<std::vector<std::string>> take_path_list_arg(const CommandCall& call, std::string_view key);

}  // namespace hmr::commands
