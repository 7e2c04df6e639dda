/*
 * Builds the answers and delivers each through a responder that holds its sink until it is used.
 * An empty sink is the single mark of being answered, moved from or never set, and respond, drop
 * and the move operations all go by it. Destruction and move assignment both pass through drop,
 * which sends a 500 if the sink is still there.
 */
#include "media/media_response.h"

#include "commands/command_call.h"

namespace hmr::media {

std::optional<std::string_view> MediaResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

namespace {

Headers simple_headers(int status, std::string content_type) {
  return {{"Content-Type", std::move(content_type)},
          {"Cache-Control", status == 200 ? kCacheForever : "no-store"}};
}

}  // namespace

MediaResponse simple_response(int status, std::string body, std::string content_type) {
  return MediaResponse{status, simple_headers(status, std::move(content_type)), std::move(body),
                       std::nullopt};
}

MediaResponse simple_file_response(int status, FileRegion file, std::string content_type) {
  return MediaResponse{
      status, simple_headers(status, std::move(content_type)), {}, std::move(file)};
}

MediaResponse error_response(int status, std::string text) {
  return simple_response(status, std::move(text), kTextPlainUtf8);
}

MediaResponder& MediaResponder::operator=(MediaResponder&& other) noexcept {
  if (this != &other) {
    // The request held so far is answered before its sink is overwritten; otherwise it would be
    // left waiting.
    drop();
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

MediaResponder::~MediaResponder() { drop(); }

void MediaResponder::respond(MediaResponse response) {
  if (!sink_) return;
  // Emptied before the call, so a sink that throws or calls back into this responder finds it
  // already answered.
  Sink sink = std::exchange(sink_, nullptr);
  sink(std::move(response));
}

void MediaResponder::drop() {
  if (!sink_) return;
  try {
    respond(error_response(500, commands::kFailedTaskText));
  } catch (...) {
    // A destructor must not throw; the transport's own clean-up closes the
    // connection when even this answer cannot be built.
  }
}

}  // namespace hmr::media
