// A seekable byte source for the decoders: an open file or a buffer in
// memory. Not thread-safe; one decoder uses one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace hmr::media::image {

class Input {
 public:
  virtual ~Input() = default;
  // Up to out.size() bytes; fewer only at the end of the data (0 there).
  virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
  virtual Status seek(std::uint64_t position) = 0;
  virtual std::uint64_t tell() const = 0;
  virtual Result<std::uint64_t> size() = 0;

  // Exactly out.size() bytes, or an error: the OS text, or `truncated_text`
  // when the data ends first.
  Status read_exact(std::span<std::uint8_t> out, const char* truncated_text);
};

// Reads a descriptor through a buffer. The descriptor is not owned.
class FdInput final : public Input {
 public:
  explicit FdInput(int fd) : fd_(fd), buffer_(kBufferSize) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override;
  Status seek(std::uint64_t position) override;
  std::uint64_t tell() const override { return position_; }
  Result<std::uint64_t> size() override;

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t position_ = 0;       // logical read position
  std::uint64_t buffer_start_ = 0;   // file offset of buffer_[0]
  std::size_t buffer_fill_ = 0;
};

// Reads a buffer that the caller keeps alive.
class MemoryInput final : public Input {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override;
  Status seek(std::uint64_t position) override;
  std::uint64_t tell() const override { return position_; }
  Result<std::uint64_t> size() override { return std::uint64_t{bytes_.size()}; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

}  // namespace hmr::media::image
