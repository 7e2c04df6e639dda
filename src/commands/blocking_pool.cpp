#include "commands/blocking_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace hmr::commands {
namespace {

// Threads are started whenever no idle one waits, so every job starts at
// once; a thread that found no work for kIdleTimeout ends.
class ElasticPool {
 public:
  void submit(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    // Enough waiting threads for every queued job and this one: wake one.
    if (static_cast<size_t>(idle_) > jobs_.size()) {
      jobs_.push_back(std::move(work));
      ready_.notify_one();
      return;
    }
    // The new thread waits for the lock, so it cannot miss the job.
    try {
      std::thread([this] { worker(); }).detach();
      ++threads_;
    } catch (const std::system_error&) {
      // With no thread left to run it, the job would wait forever: the
      // caller answers the failure. Otherwise a busy thread takes it later.
      if (threads_ == 0) throw;
    }
    jobs_.push_back(std::move(work));
  }

 private:
  static constexpr auto kIdleTimeout = std::chrono::seconds(10);

  void worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (jobs_.empty()) {
        ++idle_;
        bool woke = ready_.wait_for(lock, kIdleTimeout, [this] { return !jobs_.empty(); });
        --idle_;
        if (!woke) {
          --threads_;
          return;
        }
      }
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  int idle_ = 0;
  int threads_ = 0;
};

// Lives until the process ends; never destroyed, so detached workers never
// meet a destructed pool.
ElasticPool& pool() {
  static auto* instance = new ElasticPool();
  return *instance;
}

}  // namespace

void run_blocking(std::function<void()> work) { pool().submit(std::move(work)); }

}  // namespace hmr::commands
