// Small helpers the media tests share: the temporary folder and file helpers
// of test_env.h, files with marker bytes, reading a response body whether it
// is in memory or a file region, and a responder that records what it was
// given.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/media_response.h"
#include "test_env.h"

namespace hmr::media::testing {

using ::hmr::testing::TempDir;
using ::hmr::testing::write_text;

// Every 8-byte block holds its own offset (little-endian), so any slice of the
// file shows where it was taken from.
inline std::string marker_bytes(std::uint64_t length) {
  std::string bytes(length, '\0');
  for (std::uint64_t i = 0; i < length; ++i) {
    const std::uint64_t block = i / 8 * 8;
    bytes[i] = static_cast<char>((block >> (8 * (i % 8))) & 0xFF);
  }
  return bytes;
}

// The body, read from its file region when it has one.
inline std::string body_of(const MediaResponse& response) {
  if (!response.file) return response.body;
  std::string bytes(response.file->length, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(response.file->fd.get(), bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(response.file->offset + done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Collects the answers given to responders it makes; thread-safe.
class AnswerBox {
 public:
  MediaResponder responder() {
    return MediaResponder([this](MediaResponse response) {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(response));
      changed_.notify_all();
    });
  }
  // Waits until `count` answers arrived (or 10 s passed) and returns them.
  std::vector<MediaResponse>& wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return answers_.size() >= count; });
    return answers_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<MediaResponse> answers_;
};

}  // namespace hmr::media::testing
