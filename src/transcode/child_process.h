// One FFmpeg child: started from an argument vector (never a shell), standard
// input on /dev/null, standard output and error piped to us. The owner's
// thread alone uses it; a child still running when its owner lets go is
// killed and reaped, so no process or zombie outlives a run.
//
// Every child is forked by one spawner thread that lives as long as the
// process and asks the kernel to kill the child when that thread ends
// (PR_SET_PDEATHSIG): the signal follows the thread, not the process, so a
// blocking-pool thread that comes and goes would take its FFmpeg with it. A
// child therefore dies with the program however the program ends, a crash or
// SIGKILL included; `stop_all_children` ends them on an orderly exit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"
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

// For the program's exit: from now on no child starts, every running child
// gets SIGKILL, and the call returns once all of them have ended (they stay
// unreaped for their owners) or `limit` has passed. Any thread.
void stop_all_children(std::chrono::milliseconds limit);

}  // namespace hmr::transcode
