/*
 * Limits the calling process with setrlimit: fixed limits set once, and a CPU limit that is moved
 * ahead for each job, since the kernel counts CPU time over the whole life of the process.
 */
#include "media/decoding/worker_limits.h"

#include <sys/resource.h>

#include "base/os_error.h"
#include "base/sanitizer_build.h"
#include "media/decoding/decoder_wire.h"

namespace hmr::media::decoding {
namespace {

// Soft and hard alike, so that the worker cannot raise it again.
Status limit(int resource, rlim_t value) {
  const rlimit both{value, value};
  if (::setrlimit(resource, &both) != 0) return base::last_os_error();
  return ok_status();
}

}  // namespace

Status set_worker_limits() {
  if (!base::kAddressSanitizer) {
    if (Status set = limit(RLIMIT_AS, kWorkerAddressSpaceBytes); !set) return set;
  }
  if (Status set = limit(RLIMIT_CORE, 0); !set) return set;
  if (Status set = limit(RLIMIT_FSIZE, kMaxResultBytes); !set) return set;
  return limit(RLIMIT_NOFILE, kWorkerDescriptors);
}

Status set_job_cpu_budget(unsigned seconds) {
  // The hard limit, read once: a worker's own limits change only here.
  static const rlim_t hard = [] {
    rlimit current{};
    return ::getrlimit(RLIMIT_CPU, &current) == 0 ? current.rlim_max : RLIM_INFINITY;
  }();
  rusage used{};
  if (::getrusage(RUSAGE_SELF, &used) != 0) return base::last_os_error();
  const auto whole_seconds = [](const timeval& time) {
    return static_cast<rlim_t>(time.tv_sec) + (time.tv_usec > 0 ? 1 : 0);
  };
  // User and system time are rounded up separately: 1.2 s and 0.3 s used with 5 more give 2 + 1 +
  // 5 = 8.
  rlimit next{whole_seconds(used.ru_utime) + whole_seconds(used.ru_stime) + seconds, hard};
  // setrlimit refuses a soft limit above the hard one, so near the hard limit a job gets less than
  // `seconds`.
  if (hard != RLIM_INFINITY && next.rlim_cur > hard) next.rlim_cur = hard;
  if (::setrlimit(RLIMIT_CPU, &next) != 0) return base::last_os_error();
  return ok_status();
}

}  // namespace hmr::media::decoding
