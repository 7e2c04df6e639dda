// The program's and a worker's ends of one SOCK_SEQPACKET socket pair: a
// frame per datagram with at most one descriptor beside it, and the sealed
// memfds that carry bytes too large for a frame. Both ends check what they
// receive (length, truncation, descriptor count) before anything reads it.
// Any thread; one socket is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace hmr::media::decoding {

// A connected pair, close-on-exec.
Result<std::pair<base::UniqueFd, base::UniqueFd>> make_socket_pair();

// Sends one frame with `fds` beside it (at most kMaxFrameDescriptors).
Status send_frame(int socket, std::span<const std::uint8_t> frame, std::span<const int> fds = {});
inline Status send_frame(int socket, std::span<const std::uint8_t> frame, int fd) {
  return fd < 0 ? send_frame(socket, frame) : send_frame(socket, frame, std::span<const int>(&fd, 1));
}

inline constexpr std::size_t kMaxFrameDescriptors = 32;

struct ReceivedFrame {
  std::vector<std::uint8_t> bytes;  // empty: the other end has closed
  std::vector<base::UniqueFd> fds;        // the descriptors that came beside, in order
};

// Receives one frame of at most `max_bytes` with at most `max_fds`
// descriptors (received close-on-exec). A longer frame, more descriptors or
// cut control data fail it. `deadline` bounds the wait (none: waits for
// ever); passing it fails with kTimedOutText.
inline constexpr const char* kTimedOutText = "the decoder did not answer in time";
Result<ReceivedFrame> receive_frame(
    int socket, std::size_t max_bytes, std::size_t max_fds,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
// True when a frame (or the end) arrives within `wait`.
bool frame_arrives(int socket, std::chrono::milliseconds wait);

// The page in which a worker writes the id of the job it is on, so that the
// program knows which file of a batch was being read when the worker died.
// Only a hint: a worker that lies can point at another file of its own batch.
class ProgressPage {
 public:
  // The program's: a memfd that cannot change size, mapped read-only; fd()
  // is handed to the worker and may be closed once it has started.
  static Result<ProgressPage> create();
  // The worker's: the page behind `fd`, mapped for writing (fd is left open).
  static Result<ProgressPage> attach(int fd);

  ProgressPage(ProgressPage&& other) noexcept;
  ProgressPage& operator=(ProgressPage&&) = delete;
  ~ProgressPage();

  int fd() const { return fd_.get(); }
  void close_fd() { fd_.reset(); }
  std::uint32_t read() const;
  void write(std::uint32_t id);

 private:
  ProgressPage(base::UniqueFd fd, void* page) : fd_(std::move(fd)), page_(page) {}
  base::UniqueFd fd_;
  void* page_ = nullptr;
};

// A memfd holding `bytes`, sealed against every change.
Result<base::UniqueFd> make_sealed_memfd(std::span<const std::uint8_t> bytes);
// The length of a memfd the other side sealed against every change; fails for
// anything else (a file of its own that it could still change or cut short).
Result<std::uint64_t> sealed_memfd_size(int fd);
// The whole content of a memfd of `size` bytes.
Result<std::string> read_memfd(int fd, std::uint64_t size);

}  // namespace hmr::media::decoding
