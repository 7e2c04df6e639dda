// The resource limits a decoding worker lives under, so that one file costs at
// most one job: set once before the worker serves anything, and the CPU time
// again before every job. Runs in the worker process only.
#pragma once

#include <cstdint>

#include "base/result.h"

namespace hmr::media::decoding {

// Address space: room for the largest picture the decode limit allows, its
// upright copy and the PNG written from it, beside the libraries and heap.
inline constexpr std::uint64_t kWorkerAddressSpaceBytes = 2304ull << 20;
// Descriptors: the socket, standard streams, the files of one header batch
// (or the file of one job, the memfd of its result and a duplicate the tag
// reader makes).
inline constexpr std::uint64_t kWorkerDescriptors = 64;

// Address space (not under AddressSanitizer, whose shadow memory alone is far
// larger; its allocation cap stands in), no core files, no file larger than
// the largest result (results are written to memfds), few descriptors.
Status set_worker_limits();

// Moves the soft CPU-time limit to the time used so far plus `seconds`
// (rounded up to whole seconds, as the kernel counts): a job that passes it
// gets SIGXCPU, which ends the worker.
Status set_job_cpu_budget(unsigned seconds);

}  // namespace hmr::media::decoding
