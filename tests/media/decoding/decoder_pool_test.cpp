#include "media/decoding/decoder_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <variant>

#include "base/spawned_child.h"
#include "media/decoding/hostile_files.h"
#include "media/decoding/decoder_channel.h"
#include "media/decoding/decoder_location.h"
#include "media/decoding/decoding_jobs.h"
#include "media/image/image_fixtures.h"
#include "test_env.h"

namespace hmr::media::decoding {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::hmr::testing::TempDir;
using ::hmr::testing::write_text;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Polls `done` for up to 20 s; true once it holds.
template <class Predicate>
bool eventually(Predicate done) {
  // The condition is tried before the deadline is looked at, so one that already holds succeeds
  // without sleeping.
  const Clock::time_point deadline = Clock::now() + 20s;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class DecoderPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written anew for each test. A later check of the header width relies on the 320.
    photo_ = dir_.file("photo.jpg");
    write_text(photo_, text_of(image::testing::jpeg_bytes(image::testing::marked_picture(320, 200))));
  }

  // The test stand-in for the worker (fake_decoder.cpp), as a pool would start it.
  std::string fake_decoder() const { return HMR_FAKE_DECODER; }

  Result<MadePicture> thumbnail(DecoderPool& pool, const std::string& path) {
    return run_file_job(pool, JobKind::kThumbnail, path, 64);
  }

  TempDir dir_;
  std::string photo_;
};

TEST_F(DecoderPoolTest, WorkersStartWithTheFirstJobServeTheNextAndEndWhenIdle) {
  DecoderPoolOptions options;
  options.max_workers = 2;
  // Short enough to see the worker end, yet the three jobs follow each other closely enough to
  // share one. The job after the idle end then needs a second start.
  options.idle_end = 300ms;
  DecoderPool pool(options);
  EXPECT_EQ(pool.started(), 0u);

  for (int i = 0; i < 3; ++i) {
    Result<MadePicture> made = thumbnail(pool, photo_);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(std::get<MadeBytes>(*made).mime(), "image/jpeg");
  }
  EXPECT_EQ(pool.started(), 1u);  // one after the other: the same worker
  EXPECT_TRUE(eventually([&] { return pool.running() == 0; }));
  ASSERT_TRUE(thumbnail(pool, photo_));
  EXPECT_EQ(pool.started(), 2u);
}

TEST_F(DecoderPoolTest, NoMoreWorkersThanAllowedHoweverManyJobsComeAtOnce) {
  DecoderPoolOptions options;
  options.max_workers = 2;
  DecoderPool pool(options);
  std::vector<std::thread> jobs;
  std::atomic<int> made{0};
  for (int i = 0; i < 8; ++i) {
    jobs.emplace_back([&] {
      for (int round = 0; round < 4; ++round) {
        if (thumbnail(pool, photo_)) ++made;
      }
    });
  }
  for (std::thread& job : jobs) job.join();
  EXPECT_EQ(made.load(), 32);
  // Not exactly two: one worker may be free again in time to take the next job. All 8 x 4 = 32
  // jobs must succeed all the same, so those over the limit wait and are not refused.
  EXPECT_LE(pool.started(), 2u);
}

TEST_F(DecoderPoolTest, AJobPastItsCpuTimeEndsItsWorkerItsFileIsRememberedAndTheNextGetsAFreshOne) {
  // Seconds of legal work: the largest picture, decoded, turned and written again.
  const std::string slow = dir_.file("turned.png");
  write_text(slow, testing::png_turned_at_the_decode_limit());
  DecoderPoolOptions options;
  options.max_workers = 1;
  // One second of CPU time in all, as the allowance that grows with the picture is set to zero on
  // the next line.
  options.job_cpu_seconds = 1;
  options.decode_cpu_seconds = 0;
  DecoderPool pool(options);

  Result<MadePicture> ended = run_file_job(pool, JobKind::kWholePicture, slow);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), kImageUnreadableText);
  EXPECT_EQ(pool.started(), 1u);
  // Looked at without polling: the worker has to be off the count by the time its failed job
  // returns.
  EXPECT_EQ(pool.running(), 0u);

  // The same file again: the same answer, and no worker is spent on it.
  const Clock::time_point again = Clock::now();
  // Another job kind and another box, to show that the memory belongs to the file and not to the
  // job.
  Result<MadePicture> remembered = run_file_job(pool, JobKind::kReduced, slow, 1920);
  ASSERT_FALSE(remembered);
  EXPECT_EQ(remembered.error(), kImageUnreadableText);
  EXPECT_LT(Clock::now() - again, 1s);
  EXPECT_EQ(pool.started(), 1u);
  // A batch may mix a remembered file with a new one. The first is answered from memory, and only
  // the photo needs a worker.
  std::vector<std::string> paths = {slow, photo_};
  std::vector<Result<image::ImageHeader>> headers = read_headers(pool, paths);
  ASSERT_FALSE(headers[0]);
  EXPECT_EQ(headers[0].error(), kImageUnreadableText);
  ASSERT_TRUE(headers[1]) << headers[1].error();
  EXPECT_EQ(headers[1]->width, 320u);
  EXPECT_EQ(pool.started(), 2u);  // a fresh worker for the photo

  // Another version of the file is another file.
  write_text(slow, text_of(image::testing::png_bytes(image::testing::marked_picture(40, 30))));
  // The path has not changed, so what is remembered must depend on more than the path.
  EXPECT_TRUE(run_file_job(pool, JobKind::kWholePicture, slow));
}

TEST_F(DecoderPoolTest, AWorkerThatGivesNoAnswerInTimeIsKilled) {
  const std::string stuck = dir_.file("stuck.png");
  write_text(stuck, "HANG");
  DecoderPoolOptions options;
  options.max_workers = 1;
  // The limit is on elapsed time, because a worker that merely sleeps uses no CPU time and would
  // never reach a CPU limit.
  options.job_wall_limit = 300ms;
  options.executable = fake_decoder();
  DecoderPool pool(options);
  const Clock::time_point start = Clock::now();
  Result<MadePicture> made = thumbnail(pool, stuck);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), kImageUnreadableText);
  // Shows that the job failed through the limit and not at once for some other reason.
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_EQ(pool.running(), 0u);
  EXPECT_FALSE(thumbnail(pool, stuck));
  EXPECT_EQ(pool.started(), 1u);
}

TEST_F(DecoderPoolTest, AWorkerThatAnswersGarbageIsEnded) {
  DecoderPoolOptions options;
  options.max_workers = 1;
  options.executable = fake_decoder();
  DecoderPool pool(options);
  // Three ways to fail: bytes that are no frame, a memfd without seals, and death before any
  // answer. An unsealed memfd can still be changed by its writer after it is handed over, so it is
  // refused like the others.
  for (const char* marker : {"JUNK", "SEAL", "DIE!"}) {
    SCOPED_TRACE(marker);
    const std::string file = dir_.file(std::string(marker) + ".png");
    write_text(file, marker);
    const unsigned started = pool.started();
    Result<MadePicture> made = thumbnail(pool, file);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), kImageUnreadableText);
    EXPECT_EQ(pool.running(), 0u);
    EXPECT_FALSE(thumbnail(pool, file));
    // Two requests, one start: the first cost the worker, the second was answered from memory.
    EXPECT_EQ(pool.started(), started + 1);
  }
  // An ordinary answer of the stand-in still comes through.
  Result<MadePicture> plain = thumbnail(pool, photo_);
  // A failure reported by a worker in good order keeps its own text, unlike the loss of a worker.
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "fake");
}

TEST_F(DecoderPoolTest, AWorkerLostInAHeaderBatchCostsOnlyTheFileItWasOn) {
  // The stand-in answers eight files at a time, so the file it died on is
  // known from its progress page alone.
  std::vector<std::string> paths;
  for (int i = 0; i < 70; ++i) {
    paths.push_back(dir_.file("p" + std::to_string(i) + ".png"));
    write_text(paths.back(), i == 5 || i == 40 ? "DIE!" : "plain");
  }
  paths.push_back(dir_.file("missing.png"));
  DecoderPoolOptions options;
  options.max_workers = 1;
  options.executable = fake_decoder();
  DecoderPool pool(options);
  std::vector<Result<image::ImageHeader>> headers = read_headers(pool, paths);
  ASSERT_EQ(headers.size(), paths.size());
  // Stops before the last path, the missing file, whose error is checked on its own below.
  for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
    if (i == 5 || i == 40) {
      ASSERT_FALSE(headers[i]) << i;
      EXPECT_EQ(headers[i].error(), kImageUnreadableText);
    } else {
      ASSERT_TRUE(headers[i]) << i << ": " << headers[i].error();
      EXPECT_EQ(headers[i]->width, 1u);
    }
  }
  EXPECT_EQ(headers.back().error(), "No such file or directory (os error 2)");
  // One worker lost on file 5, one on file 40, and a third that finishes the rest.
  EXPECT_EQ(pool.started(), 3u);
  // Asked again, the two are answered without a worker.
  std::vector<std::string> again = {paths[5], paths[40]};
  for (const auto& header : read_headers(pool, again)) EXPECT_FALSE(header);
  EXPECT_EQ(pool.started(), 3u);
}

TEST_F(DecoderPoolTest, AJobPastTheAddressSpaceLimitEndsItsWorker) {
  // The tag reader inflates a compressed frame without bound.
  const std::string song = dir_.file("crash.mp3");
  // A small file whose cover unpacks to 4 GiB, so the memory runs out while the tags are read.
  write_text(song, testing::mp3_with_compressed_cover(4ull << 30));
  DecoderPoolOptions options;
  options.max_workers = 1;
  DecoderPool pool(options);
  Result<MadePicture> made = run_file_job(pool, JobKind::kCover, song);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), kImageUnreadableText);
  EXPECT_EQ(pool.running(), 0u);
  EXPECT_TRUE(thumbnail(pool, photo_));
  EXPECT_EQ(pool.started(), 2u);
}

TEST_F(DecoderPoolTest, DecodesWaitForTheirMemoryBudget) {
  // 537 MB each to decode: with room for one, one at a time.
  const std::string png = dir_.file("claim.png");
  write_text(png, testing::png_claiming_11585_square());
  DecoderPoolOptions options;
  // Three workers for three jobs, so that only the budget can hold them back.
  options.max_workers = 3;
  options.budget_bytes = 600ull << 20;
  DecoderPool pool(options);
  std::atomic<bool> running{true};
  std::atomic<std::uint64_t> most{0};
  std::thread watcher([&] {
    while (running) {
      // Load and store are separate steps, which is enough because the watcher is the only writer.
      // It samples once a millisecond, so a shorter peak could be missed.
      most = std::max<std::uint64_t>(most, pool.budget().held());
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::thread> jobs;
  for (int i = 0; i < 3; ++i) {
    jobs.emplace_back([&] { EXPECT_FALSE(thumbnail(pool, png)); });  // the data runs out
  }
  for (std::thread& job : jobs) job.join();
  running = false;
  watcher.join();
  // One picture needs 11585 x 11585 x 4 = 536848900 bytes. The budget is 629145600, so one fits
  // and two do not.
  EXPECT_GE(most.load(), 11585ull * 11585 * 4);
  EXPECT_LE(most.load(), options.budget_bytes);
  EXPECT_EQ(pool.budget().held(), 0u);
  // A budget smaller than any picture still lets each run, alone.
  DecoderPoolOptions tiny = options;
  // The need is cut to the whole budget, here one byte, so the job can run when nothing else is
  // held.
  tiny.budget_bytes = 1;
  DecoderPool small(tiny);
  EXPECT_TRUE(thumbnail(small, photo_));
}

TEST_F(DecoderPoolTest, ItsWorkersRunLimitedAndSandboxed) {
  DecoderPoolOptions options;
  options.max_workers = 1;
  DecoderPool pool(options);
  // A job goes first so that the worker looked at next has been through its own set-up and not
  // just been spawned.
  ASSERT_TRUE(thumbnail(pool, photo_));
  Result<DecoderPool::Lease> worker = pool.check_out();
  ASSERT_TRUE(worker);
  const std::string status = ::hmr::testing::read_text("/proc/" + std::to_string(worker->pid()) + "/status");
  EXPECT_NE(status.find("NoNewPrivs:\t1\n"), std::string::npos) << status;
  // Mode 2 is seccomp with a filter.
  EXPECT_NE(status.find("Seccomp:\t2\n"), std::string::npos) << status;
  const std::string limits = ::hmr::testing::read_text("/proc/" + std::to_string(worker->pid()) + "/limits");
  // The columns are the soft and the hard limit. The spacing is matched as the kernel prints it.
  EXPECT_NE(limits.find("Max open files            64                   64"), std::string::npos)
      << limits;
  EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos)
      << limits;
}

TEST(DecoderWorker, EndsAtTheEndOfItsSocket) {
  Result<std::pair<base::UniqueFd, base::UniqueFd>> ends = make_socket_pair();
  ASSERT_TRUE(ends);
  Result<ProgressPage> progress = ProgressPage::create();
  ASSERT_TRUE(progress);
  // Each pair is the descriptor here and its number in the worker: the socket becomes 3 and the
  // progress page 4.
  const base::ChildDescriptor descriptors[] = {{ends->second.get(), 3}, {progress->fd(), 4}};
  Result<base::SpawnedChild> worker =
      base::SpawnedChild::start(decoder_executable(), {"--cpu-seconds", "5"}, descriptors);
  ASSERT_TRUE(worker) << worker.error();
  ends->second.reset();
  // Closing the far end gives the worker end of file on its socket, which it must take as an
  // orderly end, with code 0.
  ends->first.reset();
  Result<int> code = worker->wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace hmr::media::decoding
