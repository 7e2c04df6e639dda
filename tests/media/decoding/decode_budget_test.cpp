/*
 * Checks a byte budget shared between threads: reserve blocks until the bytes fit, and a
 * Reservation gives them back when released or destroyed. Requests that should block run on a
 * thread of their own, while the test holds memory, looks whether they wait, then frees it. held()
 * shows the bytes out at that moment.
 */
#include "media/decoding/decode_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace hmr::media::decoding {
namespace {

using namespace std::chrono_literals;
using Reservation = DecodeBudget::Reservation;

// A reservation made on a thread of its own, to see whether it waits.
std::future<Reservation> reserve_later(DecodeBudget& budget, std::uint64_t bytes) {
  // The budget is captured by reference. The future of std::async waits for its thread when
  // destroyed, so a budget declared before it outlives the call.
  return std::async(std::launch::async, [&budget, bytes] { return budget.reserve(bytes); });
}

bool waits(std::future<Reservation>& pending) {
  return pending.wait_for(100ms) == std::future_status::timeout;
}

TEST(DecodeBudget, HeldUntilGivenBack) {
  DecodeBudget budget(100);
  {
    Reservation a = budget.reserve(60);
    Reservation b = budget.reserve(40);
    EXPECT_EQ(budget.held(), 100u);
    // A move hands over the 60 bytes without counting them twice. At the end of the scope only b
    // still gives back its 40.
    Reservation moved = std::move(a);
    EXPECT_EQ(budget.held(), 100u);
    moved.release();
    EXPECT_EQ(budget.held(), 40u);
  }
  EXPECT_EQ(budget.held(), 0u);
}

TEST(DecodeBudget, AJobWaitsUntilItsMemoryIsFree) {
  DecodeBudget budget(100);
  std::optional<Reservation> held = budget.reserve(70);
  std::future<Reservation> pending = reserve_later(budget, 50);
  EXPECT_TRUE(waits(pending));
  held.reset();
  EXPECT_EQ(pending.get().bytes(), 50u);
}

TEST(DecodeBudget, JobsGoInInTheOrderTheyAsked) {
  DecodeBudget budget(100);
  // 70 + 20 would fit in 100, but 70 + 60 does not, and the 60 asked first.
  std::optional<Reservation> held = budget.reserve(70);
  std::future<Reservation> large = reserve_later(budget, 60);
  ASSERT_TRUE(waits(large));
  // Would fit, but must not pass the one that asked first.
  std::future<Reservation> small = reserve_later(budget, 20);
  EXPECT_TRUE(waits(small));
  held.reset();
  Reservation first = large.get();
  Reservation second = small.get();
  EXPECT_EQ(second.bytes(), 20u);
  EXPECT_EQ(budget.held(), 80u);
}

TEST(DecodeBudget, AJobLargerThanTheWholeRunsAlone) {
  DecodeBudget budget(100);
  std::optional<Reservation> held = budget.reserve(10);
  // The request is cut to 100, so it fits only once nothing else is held.
  std::future<Reservation> huge = reserve_later(budget, 1000);
  EXPECT_TRUE(waits(huge));
  held.reset();
  Reservation alone = huge.get();
  EXPECT_EQ(alone.bytes(), 100u);  // it holds all of it, no more
  std::future<Reservation> next = reserve_later(budget, 1);
  EXPECT_TRUE(waits(next));
  alone.release();
  EXPECT_EQ(next.get().bytes(), 1u);
}

TEST(DecodeBudget, ManyJobsAtOnceAllGetTheirTurn) {
  DecodeBudget budget(100);
  std::vector<std::thread> jobs;
  std::atomic<int> done{0};
  std::atomic<std::uint64_t> most{0};
  for (int i = 0; i < 32; ++i) {
    jobs.emplace_back([&, i] {
      for (int round = 0; round < 50; ++round) {
        // Sizes run from 10 to 129, so some exceed the whole budget.
        Reservation mine = budget.reserve(static_cast<std::uint64_t>(10 + (i * 7 + round) % 120));
        std::uint64_t now = budget.held();
        std::uint64_t seen = most.load();
        // Raises the maximum; a failed exchange reloads seen, and the loop ends once another
        // thread has stored as much.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
      }
      ++done;
    });
  }
  for (std::thread& job : jobs) job.join();
  EXPECT_EQ(done.load(), 32);
  EXPECT_LE(most.load(), 100u);
  EXPECT_EQ(budget.held(), 0u);
}

}  // namespace
}  // namespace hmr::media::decoding
