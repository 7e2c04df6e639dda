#include "media/thumbnail_pool.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/allocator.h"

namespace hmr::media {

unsigned thumbnail_worker_count(long reported_processors) {
  if (reported_processors <= 0) return 4;
  if (reported_processors < 2) return 2;
  if (reported_processors > 8) return 8;
  return static_cast<unsigned>(reported_processors);
}

struct ThumbnailPool::Queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> jobs;
  unsigned workers = 0;
  unsigned busy = 0;
};

namespace {

// `busy` counts the workers running a job.
void thumbnail_worker_loop(std::mutex& mutex, std::condition_variable& ready,
                           std::deque<ThumbnailPool::Job>& jobs, unsigned& busy) {
  while (true) {
    ThumbnailPool::Job job;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return !jobs.empty(); });
      job = std::move(jobs.front());
      jobs.pop_front();
      ++busy;
    }
    // The lock is held only while waiting, never while a thumbnail is made.
    try {
      job();
    } catch (...) {
      // Serving answers its own failures; anything else must not end the
      // worker (the job's owned responder has answered when it unwound).
    }
    job = nullptr;  // what it held is freed before the pool may fall idle
    bool idle;
    {
      std::lock_guard lock(mutex);
      idle = --busy == 0 && jobs.empty();
    }
    // The burst is over: its decoding buffers go back to the system.
    if (idle) base::give_back_free_memory();
  }
}

}  // namespace

ThumbnailPool::ThumbnailPool(unsigned workers) : queue_(new Queue) {
  for (unsigned i = 0; i < workers; ++i) {
    try {
      std::thread([q = queue_] {
        thumbnail_worker_loop(q->mutex, q->ready, q->jobs, q->busy);
      }).detach();
      std::lock_guard lock(queue_->mutex);
      ++queue_->workers;
    } catch (const std::system_error&) {
      // Fewer workers than planned still serve every job, only slower.
    }
  }
}

void ThumbnailPool::submit(Job job) {
  bool queued = false;
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->workers > 0) {
      queue_->jobs.push_back(std::move(job));
      queued = true;
    }
  }
  // Not queued: nobody would ever run the job, so it is destroyed on return
  // and what it owns answers now.
  if (queued) queue_->ready.notify_one();
}

unsigned ThumbnailPool::workers() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->workers;
}

ThumbnailPool* start_thumbnail_pool() {
  return new ThumbnailPool(thumbnail_worker_count(::sysconf(_SC_NPROCESSORS_ONLN)));
}

ThumbnailPool& THUMBNAIL_POOL() {
  // Never destroyed: detached workers wait on it until the process ends.
  static ThumbnailPool* const pool = start_thumbnail_pool();
  return *pool;
}

}  // namespace hmr::media
