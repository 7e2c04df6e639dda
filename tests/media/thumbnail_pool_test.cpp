#include "media/thumbnail_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/media_dispatch.h"
#include "media_fixtures.h"

namespace hmr::media {
namespace {

TEST(ThumbnailWorkerCount, ClampedToTwoToEight) {
  const std::vector<std::pair<long, unsigned>> cases = {{0, 4}, {-1, 4}, {1, 2}, {2, 2},  {3, 3},
                                                        {6, 6}, {8, 8},  {9, 8}, {16, 8}, {256, 8}};
  for (const auto& [processors, workers] : cases) {
    EXPECT_EQ(thumbnail_worker_count(processors), workers) << processors;
  }
}

TEST(ThumbnailPool, FiftyJobsOnFourWorkersRunFourAtATimeInArrivalOrder) {
  constexpr int kJobs = 50;
  static ThumbnailPool& pool = *new ThumbnailPool(4);  // never destroyed, like the real one
  ASSERT_EQ(pool.workers(), 4u);

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> started(kJobs, false);
  std::vector<int> runs(kJobs, 0);
  int running = 0, most_running = 0, finished = 0, most_skipped = 0;
  for (int i = 0; i < kJobs; ++i) {
    pool.submit([&, i] {
      std::unique_lock lock(mutex);
      // Jobs leave the queue in order, so every earlier job has been taken:
      // at most the three other workers hold one that has not started yet.
      most_skipped = std::max(
          most_skipped, static_cast<int>(std::count(started.begin(), started.begin() + i, false)));
      started[i] = true;
      ++runs[i];
      most_running = std::max(most_running, ++running);
      changed.notify_all();
      // A busy machine may run the workers one after another: the first jobs
      // wait until four run together, or long enough to know they never do.
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return most_running >= 4; });
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lock.lock();
      --running;
      ++finished;
      changed.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished == kJobs; }));
  EXPECT_EQ(most_running, 4);
  EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](int n) { return n == 1; }));
  EXPECT_LT(most_skipped, 4);
}

TEST(ThumbnailPool, WithoutWorkersAJobIsDroppedAtOnceAndItsRequestAnswered) {
  static ThumbnailPool& pool = *new ThumbnailPool(0);
  testing::AnswerBox box;
  auto owned = std::make_shared<MediaResponder>(box.responder());
  pool.submit([owned] { owned->respond(error_response(200, "never")); });
  owned.reset();
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box.wait_for(1)[0].status, 500);
}

TEST(DispatchMediaRequest, ManyThumbnailAndPlainRequestsAreEachAnsweredOnce) {
  // mp4 thumbnails and covers are answered by serving without touching the
  // file, so this measures dispatch alone: pool for widths, own threads else.
  testing::AnswerBox box;
  constexpr int kEach = 200;
  for (int i = 0; i < kEach; ++i) {
    dispatch_media_request(HttpRequest{"/%2Fnone%2Fclip.mp4?m=1-2&w=64", {}}, box.responder());
    dispatch_media_request(HttpRequest{"/%2Fnone%2Fclip.mp4?m=1-2&cover", {}}, box.responder());
    dispatch_media_request(HttpRequest{"/%2Fnone%2Fnotes.txt", {}}, box.responder());
  }
  std::vector<MediaResponse>& answers = box.wait_for(3 * kEach);
  ASSERT_EQ(answers.size(), 3u * kEach);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(box.size(), 3u * kEach) << "no request may be answered twice";
  const auto count = [&](int status) {
    return std::count_if(answers.begin(), answers.end(),
                         [&](const MediaResponse& r) { return r.status == status; });
  };
  EXPECT_EQ(count(404), 2 * kEach);
  EXPECT_EQ(count(403), kEach);
}

// Serving that raises instead of answering, on its own thread or on the
// pool: the request is answered 500 once and the process goes on.
TEST(DispatchMediaRequest, ServingThatThrowsIsAnswered500) {
  testing::AnswerBox box;
  void (*const throwing[])(MediaRequest) = {
      [](MediaRequest) { throw std::runtime_error("serving failed"); },
      [](MediaRequest) { throw 7; },
  };
  for (auto serve : throwing) {
    dispatch_media_request_to(HttpRequest{"/%2Fnone%2Fclip.mp4?m=1-2", {}}, box.responder(), serve);
    dispatch_media_request_to(HttpRequest{"/%2Fnone%2Fa.png?m=1-2&w=64", {}}, box.responder(),
                              serve);
  }
  std::vector<MediaResponse>& answers = box.wait_for(4);
  ASSERT_EQ(answers.size(), 4u);
  for (const MediaResponse& answer : answers) EXPECT_EQ(answer.status, 500);
}

}  // namespace
}  // namespace hmr::media
