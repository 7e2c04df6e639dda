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
Result<std::pair<UniqueFd, UniqueFd>> make_socket_pair();

// Sends one frame, with `fd` beside it unless it is -1.
Status send_frame(int socket, std::span<const std::uint8_t> frame, int fd = -1);

struct ReceivedFrame {
  std::vector<std::uint8_t> bytes;  // empty: the other end has closed
  UniqueFd fd;                      // the descriptor that came beside, if any
};

// Receives one frame of at most `max_bytes` with at most one descriptor
// (received close-on-exec). A longer frame, more descriptors or cut control
// data fail it. `deadline` bounds the wait (none: waits for ever); passing it
// fails with kTimedOutText.
inline constexpr const char* kTimedOutText = "the decoder did not answer in time";
Result<ReceivedFrame> receive_frame(
    int socket, std::size_t max_bytes,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
// True when a frame (or the end) is waiting, without waiting for one.
bool frame_waiting(int socket);

// A memfd holding `bytes`, sealed against every change.
Result<UniqueFd> make_sealed_memfd(std::span<const std::uint8_t> bytes);
// The length of a memfd the other side sealed against every change; fails for
// anything else (a file of its own that it could still change or cut short).
Result<std::uint64_t> sealed_memfd_size(int fd);
// The whole content of a memfd of `size` bytes.
Result<std::string> read_memfd(int fd, std::uint64_t size);

}  // namespace hmr::media::decoding
