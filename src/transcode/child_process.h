// One FFmpeg child: started with posix_spawn from an argument vector (never a
// shell), standard input on /dev/null, standard output and error piped to us.
// The owner's thread alone uses it; a child still running when its owner
// lets go is killed and reaped, so no process or zombie outlives a run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace hmr::transcode {

class ChildProcess {
 public:
  // Starts `program` (a path, not searched) with `arguments` after argv[0].
  // The error is the OS text of the failed start.
  static Result<ChildProcess> start(const std::string& program,
                                    const std::vector<std::string>& arguments);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess();

  // The read ends; the caller may take them over.
  UniqueFd& stdout_pipe() { return stdout_; }
  UniqueFd& stderr_pipe() { return stderr_; }

  // SIGKILL; a failure (the child has ended already) is ignored.
  void kill();
  // Waits without limit; the exit code, or 128 + the signal that ended it.
  Result<int> wait();

 private:
  ChildProcess(pid_t pid, UniqueFd out, UniqueFd err);

  pid_t pid_ = -1;  // -1 once reaped
  UniqueFd stdout_;
  UniqueFd stderr_;
};

}  // namespace hmr::transcode
