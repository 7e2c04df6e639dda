/*
 * Keeps decoder processes for reuse and lends them out one job at a time. check_out gives an idle
 * worker, starts one while fewer than max_workers are counted, or waits; the Lease hands the
 * worker back when it ends, or discard kills it and frees its place. A janitor thread ends workers
 * left idle for idle_end. The list and counters in State are guarded by one lock, while processes
 * are started and ended outside it.
 */
#include "media/decoding/decoder_pool.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/spawned_child.h"
#include "base/unique_fd.h"
#include "media/decoding/decoder_channel.h"
#include "media/decoding/decoder_location.h"
#include "media/thumbnail_pool.h"

namespace hmr::media::decoding {
namespace {

using Clock = std::chrono::steady_clock;

// The worker's end of its socket and its progress page, as the worker
// expects them.
constexpr int kWorkerSocket = 3;
constexpr int kWorkerProgress = 4;

}  // namespace

struct DecoderPool::Worker {
  Worker(base::SpawnedChild started, base::UniqueFd end, ProgressPage page)
      : child(std::move(started)), socket(std::move(end)), progress(std::move(page)) {}
  base::SpawnedChild child;
  base::UniqueFd socket;
  ProgressPage progress;
  Clock::time_point idle_since{};

  // The socket first: a worker waiting for a job ends at its end of file;
  // the kill is for one that does not.
  ~Worker() {
    socket.reset();
    child.kill();
  }
};

struct DecoderPool::State {
  mutable std::mutex lock;
  std::condition_variable handed_back;
  std::condition_variable idle_changed;
  std::vector<std::unique_ptr<Worker>> idle;  // the longest idle first
  // Idle, lent and starting workers together; check_out keeps it within max_workers.
  unsigned running = 0;
  unsigned started = 0;
  bool stopping = false;
  std::thread janitor;
};

namespace {

Result<std::unique_ptr<DecoderPool::Worker>> start_worker(const DecoderPoolOptions& options) {
  Result<std::pair<base::UniqueFd, base::UniqueFd>> ends = make_socket_pair();
  if (!ends) return std::move(ends).take_error();
  const std::string executable =
      options.executable.empty() ? decoder_executable() : options.executable;
  Result<ProgressPage> progress = ProgressPage::create();
  if (!progress) return std::move(progress).take_error();
  // Its standard error is the program's, so that what a dying worker says is seen.
  const base::ChildDescriptor descriptors[] = {
      {ends->second.get(), kWorkerSocket}, {progress->fd(), kWorkerProgress}, {2, 2}};
  Result<base::SpawnedChild> child = base::SpawnedChild::start(
      executable,
      {"--cpu-seconds", std::to_string(options.job_cpu_seconds), "--decode-cpu-seconds",
       std::to_string(options.decode_cpu_seconds)},
      descriptors);
  if (!child) return std::move(child).take_error();
  progress->close_fd();
  // The worker's end in ends->second closes on return, so that once the worker dies the program's
  // end sees the end of file.
  return std::make_unique<DecoderPool::Worker>(std::move(child).value(), std::move(ends->first),
                                               std::move(progress).value());
}

}  // namespace

DecoderPool::Lease::Lease(DecoderPool* pool, std::unique_ptr<Worker> worker)
    : pool_(pool), worker_(std::move(worker)) {}

// The moved-from lease holds no worker, so its destructor hands nothing back.
DecoderPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), worker_(std::move(other.worker_)) {}

DecoderPool::Lease::~Lease() {
  if (worker_) pool_->hand_back(std::move(worker_));
}

int DecoderPool::Lease::socket() const { return worker_ ? worker_->socket.get() : -1; }

pid_t DecoderPool::Lease::pid() const { return worker_ ? worker_->child.pid() : -1; }

std::uint32_t DecoderPool::Lease::progress() const {
  return worker_ ? worker_->progress.read() : 0;
}

void DecoderPool::Lease::discard() {
  if (!worker_) return;
  worker_.reset();  // killed and reaped here, on the job's thread
  // The place is given up only after the old process is gone, so a waiter's new worker does not
  // run beside it.
  pool_->forget_one();
}

DecoderPool::DecoderPool(DecoderPoolOptions options)
    : options_(std::move(options)), budget_(options_.budget_bytes), state_(new State) {
  state_->janitor = std::thread([this] { end_idle_workers(); });
}

// Leases hold a plain pointer to the pool, so they must be gone before this runs. The janitor is
// joined before the idle list is cleared, as it uses that list too.
DecoderPool::~DecoderPool() {
  {
    std::lock_guard guard(state_->lock);
    state_->stopping = true;
  }
  state_->idle_changed.notify_all();
  state_->janitor.join();
  state_->idle.clear();
}

Result<DecoderPool::Lease> DecoderPool::check_out() {
  std::unique_lock guard(state_->lock);
  while (true) {
    if (!state_->idle.empty()) {
      // The most recently used: the others may reach their idle end.
      std::unique_ptr<Worker> worker = std::move(state_->idle.back());
      state_->idle.pop_back();
      return Lease(this, std::move(worker));
    }
    if (state_->running < options_.max_workers) break;
    // A wake is no promise: another caller may have taken the worker, so both conditions are
    // looked at again.
    state_->handed_back.wait(guard);
  }
  // Counted before the unlock, so that callers arriving during the start see the place as taken.
  // With max_workers 4, 3 running and none idle, one of two callers starts the fourth and the
  // other waits.
  ++state_->running;
  ++state_->started;
  guard.unlock();
  Result<std::unique_ptr<Worker>> worker = start_worker(options_);
  if (!worker) {
    // A failed start returns its place and wakes one waiter, which may then try a start of its
    // own.
    forget_one();
    return std::move(worker).take_error();
  }
  return Lease(this, std::move(worker).value());
}

unsigned DecoderPool::running() const {
  std::lock_guard guard(state_->lock);
  return state_->running;
}

unsigned DecoderPool::started() const {
  std::lock_guard guard(state_->lock);
  return state_->started;
}

void DecoderPool::hand_back(std::unique_ptr<Worker> worker) {
  worker->idle_since = Clock::now();
  {
    std::lock_guard guard(state_->lock);
    state_->idle.push_back(std::move(worker));
  }
  // One worker serves one waiter; the janitor waits on its own condition and is told separately.
  state_->handed_back.notify_one();
  state_->idle_changed.notify_all();
}

void DecoderPool::forget_one() {
  {
    std::lock_guard guard(state_->lock);
    --state_->running;
  }
  state_->handed_back.notify_one();
}

void DecoderPool::end_idle_workers() {
  std::unique_lock guard(state_->lock);
  while (!state_->stopping) {
    if (state_->idle.empty()) {
      state_->idle_changed.wait(guard);
      continue;
    }
    // Only the front needs watching: workers are added at the back, so it has been idle longest.
    const Clock::time_point end = state_->idle.front()->idle_since + options_.idle_end;
    if (Clock::now() < end) {
      // Woken early by a hand-back or by stopping, the loop looks afresh, as the front may have
      // been lent meanwhile.
      state_->idle_changed.wait_until(guard, end);
      continue;
    }
    std::unique_ptr<Worker> ended = std::move(state_->idle.front());
    state_->idle.erase(state_->idle.begin());
    // Removed and uncounted under one lock, then ended without it, so that check_out need not wait
    // for the process to die.
    --state_->running;
    guard.unlock();
    ended.reset();  // its end of file, then reaped
    guard.lock();
  }
}

// Built on the first call and once only, even with several threads calling, as the language
// guarantees for a function's static.
DecoderPool& DECODER_POOL() {
  // Never destroyed: jobs on detached threads may use it until the process ends.
  static auto* pool = [] {
    DecoderPoolOptions options;
    options.max_workers = thumbnail_worker_count(::sysconf(_SC_NPROCESSORS_ONLN));
    return new DecoderPool(std::move(options));
  }();
  return *pool;
}

}  // namespace hmr::media::decoding
