// A forward reader for the walks that look at a file's structure without
// decoding it: single bytes, exact reads, skips and the search for one byte
// value, from blocks of 64 KiB. The end of the data and a read error both end
// the data for the walk; the error is kept for its caller.
// Not thread-safe; one walk uses one cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "media/image/byte_input.h"

namespace hmr::media::image {

class ByteCursor {
 public:
  // Reads `input` from its position 0.
  explicit ByteCursor(Input& input);

  // The next byte, or nullopt at the end of the data.
  std::optional<std::uint8_t> next();
  // Exactly out.size() bytes; false when the data ends first.
  bool read(std::span<std::uint8_t> out);
  // Moves on by `count` bytes, also past the end (where the data then ends).
  void skip(std::uint64_t count);
  // Moves on to the next byte equal to `value`, leaving it unread; false
  // when the data ends first.
  bool skip_to(std::uint8_t value);

  std::uint64_t position() const { return block_start_ + offset_; }
  // The read error that ended the data, if one did.
  const std::optional<Error>& failure() const { return failure_; }

 private:
  // Reads the block at position(); false at the end of the data.
  bool fill();

  static constexpr std::size_t kBlockSize = 64 * 1024;
  Input& input_;
  std::vector<std::uint8_t> block_;
  std::uint64_t block_start_ = 0;  // offset in the data of block_[0]
  std::size_t offset_ = 0;         // next byte in block_
  std::size_t filled_ = 0;         // bytes of block_ that hold data
  bool ended_ = false;
  std::optional<Error> failure_;
};

}  // namespace hmr::media::image
