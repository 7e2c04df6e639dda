/*
 * Raises the process's soft descriptor limit; 0 means it could not be read, and a refused raise
 * reports the old value.
 */
#include "app/descriptor_limit.h"

#include <sys/resource.h>

namespace hmr::app {

std::uint64_t raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

}  // namespace hmr::app
