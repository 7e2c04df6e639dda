// One FFmpeg child (base/spawned_child.h): standard input on /dev/null,
// standard output and error piped to us. The owner's thread alone uses it; a
// child still running when its owner lets go is killed and reaped, so no
// process or zombie outlives a run, and it dies with the program however the
// program ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/spawned_child.h"
#include "base/unique_fd.h"

namespace hmr::transcode {

class ChildProcess {
 public:
  // Starts `program` (a path, not searched) with `arguments` after argv[0].
  // The error is the OS text of the failed start ("Operation canceled" once
  // `stop_all_children` has run).
  static Result<ChildProcess> start(const std::string& program,
                                    const std::vector<std::string>& arguments);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  // The read ends; the caller may take them over.
  base::UniqueFd& stdout_pipe() { return stdout_; }
  base::UniqueFd& stderr_pipe() { return stderr_; }

  // SIGKILL; a failure (the child has ended already) is ignored.
  void kill();
  // Waits without limit; the exit code, or 128 + the signal that ended it.
  Result<int> wait();

 private:
  ChildProcess(base::SpawnedChild child, base::UniqueFd out, base::UniqueFd err);

  base::SpawnedChild child_;
  base::UniqueFd stdout_;
  base::UniqueFd stderr_;
};

// For the program's exit (base/spawned_child.h).
using hmr::base::stop_all_children;

}  // namespace hmr::transcode
