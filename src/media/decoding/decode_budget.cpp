/*
 * Lets callers reserve bytes from a fixed total in ticket order, blocking each until its turn
 * comes and its bytes fit. A Reservation returns its bytes once, when released, overwritten or
 * destroyed, and so must not outlive its budget.
 */
#include "media/decoding/decode_budget.h"

#include <algorithm>
#include <utility>

namespace hmr::media::decoding {

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void DecodeBudget::Reservation::release() {
  if (budget_ != nullptr) std::exchange(budget_, nullptr)->give_back(std::exchange(bytes_, 0));
}

DecodeBudget::Reservation DecodeBudget::reserve(std::uint64_t bytes) {
  // Cut to the total, so that an oversized job can fit once nothing is held.
  bytes = std::min(bytes, total_);
  std::unique_lock guard(lock_);
  const std::uint64_t ticket = next_ticket_++;
  // With 100 in total and 70 held, 40 waits, and later tickets wait behind it even if they would
  // fit.
  changed_.wait(guard, [&] {
    return ticket == serving_ && (held_ == 0 || bytes <= total_ - held_);
  });
  held_ += bytes;
  ++serving_;
  guard.unlock();
  changed_.notify_all();  // the next in line may fit too
  return Reservation(this, bytes);
}

std::uint64_t DecodeBudget::held() const {
  std::lock_guard guard(lock_);
  return held_;
}

void DecodeBudget::give_back(std::uint64_t bytes) {
  {
    std::lock_guard guard(lock_);
    held_ -= bytes;
  }
  changed_.notify_all();
}

}  // namespace hmr::media::decoding
