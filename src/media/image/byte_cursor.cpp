/*
 * Serves single bytes, spans, skips and searches from one block of the input held in memory. Each
 * operation consumes the unread part, from offset_ to filled_, and calls fill() when it is used
 * up. Once ended_ is set no further block is loaded; failure_ is set only by a failed read, not by
 * a plain end.
 */
#include "media/image/byte_cursor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace hmr::media::image {

ByteCursor::ByteCursor(Input& input) : input_(input), block_(kBlockSize) {}

bool ByteCursor::fill() {
  if (ended_) return false;
  // Must be taken before the block's fields are reset below.
  const std::uint64_t at = position();
  block_start_ = at;
  offset_ = 0;
  filled_ = 0;
  Status seek = input_.seek(at);
  if (!seek) {
    // Only a position past what a file can hold fails: the data ends there.
    ended_ = true;
    return false;
  }
  Result<std::size_t> got = input_.read(block_);
  if (!got) {
    failure_ = std::move(got).take_error();
    ended_ = true;
    return false;
  }
  filled_ = std::min(*got, block_.size());
  // A short read is not the end; only an empty one is.
  if (filled_ == 0) ended_ = true;
  return filled_ > 0;
}

std::optional<std::uint8_t> ByteCursor::next() {
  if (offset_ >= filled_ && !fill()) return std::nullopt;
  return block_[offset_++];
}

bool ByteCursor::read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (offset_ >= filled_ && !fill()) return false;
    const std::size_t take = std::min(out.size() - done, filled_ - offset_);
    std::memcpy(out.data() + done, block_.data() + offset_, take);
    offset_ += take;
    done += take;
  }
  return true;
}

void ByteCursor::skip(std::uint64_t count) {
  // Skipping within the block needs no input at all.
  if (count <= filled_ - offset_) {
    offset_ += static_cast<std::size_t>(count);
    return;
  }
  const std::uint64_t at = position();
  if (count > std::numeric_limits<std::uint64_t>::max() - at) {
    ended_ = true;
    offset_ = filled_;
    return;
  }
  // The next read starts a block there.
  block_start_ = at + count;
  offset_ = 0;
  filled_ = 0;
}

// Stops on the match without consuming it, so next() returns that same byte.
bool ByteCursor::skip_to(std::uint8_t value) {
  while (true) {
    if (offset_ >= filled_ && !fill()) return false;
    const void* found = std::memchr(block_.data() + offset_, value, filled_ - offset_);
    if (found != nullptr) {
      offset_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - block_.data());
      return true;
    }
    offset_ = filled_;
  }
}

}  // namespace hmr::media::image
