// The memory all decodes at once may take: a job reserves what its picture is
// estimated to need before its pixels are decoded and gives it back at its
// end, so that many large pictures are decoded a few at a time instead of all
// together. Jobs are let in the order they asked; one larger than the whole
// budget runs when nothing else holds any, so nothing waits for ever.
// Any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hmr::media::decoding {

// The budget of the program's decodes.
inline constexpr std::uint64_t kDecodeBudgetBytes = 2ull << 30;

class DecodeBudget {
 public:
  explicit DecodeBudget(std::uint64_t total) : total_(total) {}

  // Held bytes; given back when it goes.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    ~Reservation() { release(); }
    std::uint64_t bytes() const { return bytes_; }
    void release();

   private:
    friend class DecodeBudget;
    Reservation(DecodeBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    DecodeBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Waits until `bytes` (at most the whole budget) fit beside what others
  // hold and every earlier caller has been let in.
  Reservation reserve(std::uint64_t bytes);

  std::uint64_t held() const;
  std::uint64_t total() const { return total_; }

 private:
  void give_back(std::uint64_t bytes);

  const std::uint64_t total_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::uint64_t held_ = 0;
  std::uint64_t next_ticket_ = 0;  // handed to the next caller
  std::uint64_t serving_ = 0;      // the ticket that may go in next
};

}  // namespace hmr::media::decoding
