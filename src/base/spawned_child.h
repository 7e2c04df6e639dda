// A child process of ours: started from an argument vector (never a shell)
// with exactly the descriptors it is given, killed and reaped when its owner
// lets go, so that no process or zombie outlives its use. The owner's thread
// alone uses it.
//
// Every child is started by one spawner thread that lives as long as the
// process and asks the kernel to kill the child when that thread ends
// (PR_SET_PDEATHSIG): the signal follows the thread, not the process, so a
// pool thread that comes and goes would take its child with it. The child
// shares the program's memory until its exec, as with vfork, so that a start
// costs no copy of a large program's page tables. A child
// therefore dies with the program however the program ends, a crash or
// SIGKILL included; `stop_all_children` ends them on an orderly exit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace hmr::base {

// One descriptor of ours that the child gets as `target`.
struct ChildDescriptor {
  int fd;
  int target;
};

class SpawnedChild {
 public:
  // Starts `program` (a path, not searched) with `arguments` after argv[0].
  // The child has the `descriptors` placed and nothing else of ours;
  // standard input, output and error that are not placed are /dev/null. The
  // error is the OS text of the failed start ("Operation canceled" once
  // `stop_all_children` has run).
  static Result<SpawnedChild> start(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    std::span<const ChildDescriptor> descriptors);

  SpawnedChild(SpawnedChild&& other) noexcept;
  SpawnedChild& operator=(SpawnedChild&&) = delete;
  SpawnedChild(const SpawnedChild&) = delete;
  ~SpawnedChild();

  pid_t pid() const { return pid_; }
  // SIGKILL; a failure (the child has ended already) is ignored.
  void kill();
  // Waits without limit; the exit code, or 128 + the signal that ended it.
  Result<int> wait();

 private:
  explicit SpawnedChild(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;  // -1 once reaped
};

// For the program's exit: from now on no child starts, every running child
// gets SIGKILL, and the call returns once all of them have ended (they stay
// unreaped for their owners) or `limit` has passed. Any thread.
void stop_all_children(std::chrono::milliseconds limit);

}  // namespace hmr::base
