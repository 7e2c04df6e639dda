// The program's decoding workers: at most `max_workers` processes of
// halvenmoor-decoder, each started when a job finds no idle one and ended
// after `idle_end` without a job (its socket closes, and it is reaped). A
// thread checks a worker out for one job, or one run of header reads, and
// hands it back; a worker that failed is ended instead, so the next job gets
// a fresh one. Workers are children of the program's spawner thread and die
// with the program however it ends. Any thread.
//
//   Result<DecoderPool::Lease> worker = DECODER_POOL().check_out();
//   send_frame(worker->socket(), ...);  // ... its replies, then:
//   worker->discard();                  // only when it died or misbehaved
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "media/decoding/decode_budget.h"
#include "media/decoding/unreadable_files.h"

namespace hmr::media::decoding {

struct DecoderPoolOptions {
  unsigned max_workers = 4;
  std::chrono::milliseconds idle_end{25'000};
  // A job's worker that computes for longer ends itself (SIGXCPU): this for
  // every job, and for its pixels this for a picture of the decode limit, in
  // proportion below it. The largest legal picture, turned and written as
  // PNG, takes 16 s here when it is noise.
  unsigned job_cpu_seconds = 5;
  unsigned decode_cpu_seconds = 40;
  // A job's worker that gives no answer for this long is killed; once its
  // pixels are being decoded, twice their CPU time longer.
  std::chrono::milliseconds job_wall_limit{30'000};
  std::uint64_t budget_bytes = kDecodeBudgetBytes;
  std::string executable;  // empty: decoder_executable()
};

class DecoderPool {
 public:
  struct Worker;

  // One worker, checked out by one thread. Goes back to the pool when it
  // goes, unless it was discarded.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    int socket() const;
    pid_t pid() const;
    // The id of the job the worker says it is on (see ProgressPage).
    std::uint32_t progress() const;
    // Ends the worker now (SIGKILL, reaped): it died, passed a limit, gave
    // no answer in time or answered garbage.
    void discard();

   private:
    friend class DecoderPool;
    Lease(DecoderPool* pool, std::unique_ptr<Worker> worker);
    DecoderPool* pool_;
    std::unique_ptr<Worker> worker_;
  };

  explicit DecoderPool(DecoderPoolOptions options);
  // Ends every idle worker; no lease may be out.
  ~DecoderPool();
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // An idle worker, else a new one while fewer than max_workers run, else the
  // next one handed back. Fails with the OS text when a worker cannot start.
  Result<Lease> check_out();

  const DecoderPoolOptions& options() const { return options_; }
  DecodeBudget& budget() { return budget_; }
  UnreadableFiles& unreadable() { return unreadable_; }
  // Workers running now (idle or checked out), and ever started.
  unsigned running() const;
  unsigned started() const;

 private:
  struct State;
  void hand_back(std::unique_ptr<Worker> worker);
  void forget_one();
  void end_idle_workers();

  const DecoderPoolOptions options_;
  DecodeBudget budget_;
  UnreadableFiles unreadable_;
  std::unique_ptr<State> state_;
};

// The program's pool: thumbnail_worker_count workers, as many as thumbnails
// are made at once. Made on first use, never destroyed.
DecoderPool& DECODER_POOL();

}  // namespace hmr::media::decoding
