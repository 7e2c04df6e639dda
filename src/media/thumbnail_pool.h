// The thumbnail pool: the fixed set of worker threads that make thumbnails, so
// that however many tiles ask at once, at most N images are decoded together.
// Jobs start in the order they were submitted; the queue has no bound.
#pragma once

#include <functional>

namespace hmr::media {

// N for a reported processor count: clamped to 2..8; 0 (unknown) gives 4.
unsigned thumbnail_worker_count(long reported_processors);

class ThumbnailPool {
 public:
  using Job = std::function<void()>;

  // Starts `workers` detached threads. Threads the system refuses to start
  // are left out; `workers()` tells how many run.
  explicit ThumbnailPool(unsigned workers);
  // The pool lives until the process ends (its workers are detached and
  // hold it); it is never destroyed.
  ThumbnailPool(const ThumbnailPool&) = delete;
  ThumbnailPool& operator=(const ThumbnailPool&) = delete;

  // Any thread; never blocks on the work. With no worker running the job is
  // dropped at once, so whatever it owns (a request's responder) answers.
  void submit(Job job);
  unsigned workers() const;

 private:
  struct Queue;
  Queue* queue_;  // shared with the detached workers, never freed
};

// Creates the pool with thumbnail_worker_count of the online processors.
ThumbnailPool* start_thumbnail_pool();

// The process-wide pool, started on the first call (concurrent first callers
// wait for it and get the same pool) and kept until the process ends.
ThumbnailPool& THUMBNAIL_POOL();

}  // namespace hmr::media
