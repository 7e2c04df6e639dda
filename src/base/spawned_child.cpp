#include "base/spawned_child.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "base/os_error.h"

extern char** environ;

namespace hmr::base {
namespace {

// The children that have not been reaped yet. An owner takes its child out
// before it reaps it, so a listed id never names a process of someone else.
struct LiveChildren {
  std::mutex lock;
  bool stopping = false;
  std::unordered_set<pid_t> pids;
};

LiveChildren& live_children() {
  static auto* children = new LiveChildren();  // never destroyed: used up to _exit
  return *children;
}

constexpr int kMaxDescriptors = 8;

// What the child needs, on the spawner's stack (which the child shares).
struct ChildStart {
  pid_t parent;
  const char* program;
  char* const* argv;
  const ChildDescriptor* descriptors;
  int count;
  int status;
};

// Runs in the child, in the spawner's memory until its exec: system calls
// only, nothing that writes what the spawner owns. Reports a failure through
// `status` (close-on-exec, so a successful exec closes it silently).
// Uninstrumented: it runs on a stack of its own that the sanitizers do not know.
[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void become_child(
    pid_t parent, const char* program, char* const* argv, const ChildDescriptor* descriptors,
    int count, int status) {
  int failure = 0;
  // The kill arrives when the spawner thread ends, which only the process's
  // end brings; a parent that ended before this line is caught by getppid.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failure = errno;
  if (failure == 0 && getppid() != parent) _exit(127);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &standard, nullptr);  // fails harmlessly for KILL, STOP
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  // Every source goes above all targets first, so that placing one never
  // overwrites another that is still to be placed.
  int highest = 2;
  for (int i = 0; i < count; ++i) highest = std::max(highest, descriptors[i].target);
  int moved[kMaxDescriptors];
  for (int i = 0; i < count && failure == 0; ++i) {
    moved[i] = fcntl(descriptors[i].fd, F_DUPFD_CLOEXEC, highest + 1);
    if (moved[i] < 0) failure = errno;
  }
  int null = -1;
  if (failure == 0) {
    int opened = open("/dev/null", O_RDWR | O_CLOEXEC);
    null = opened < 0 ? -1 : fcntl(opened, F_DUPFD_CLOEXEC, highest + 1);
    if (null < 0) failure = errno;
  }
  for (int standard_fd = 0; standard_fd <= 2 && failure == 0; ++standard_fd) {
    if (dup2(null, standard_fd) != standard_fd) failure = errno;
  }
  for (int i = 0; i < count && failure == 0; ++i) {
    if (dup2(moved[i], descriptors[i].target) != descriptors[i].target) failure = errno;
  }
  // Nothing else of ours (sockets, files of other threads) reaches the child.
  if (failure == 0 &&
      close_range(static_cast<unsigned>(highest) + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    failure = errno;
  }
  if (failure == 0) {
    execve(program, argv, environ);
    failure = errno;
  }
  ssize_t ignored = write(status, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

// The stack the child runs on until its exec: one, since children start one
// at a time, on the spawner thread, which waits meanwhile.
void* child_stack_top() {
  constexpr std::size_t kStackBytes = 256 * 1024;
  static void* const stack = [] {
    void* mapped = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
  }();
  return stack == nullptr ? nullptr : static_cast<char*>(stack) + kStackBytes;
}

struct SpawnJob {
  const std::string& program;
  const std::vector<std::string>& arguments;
  std::span<const ChildDescriptor> descriptors;
  pid_t pid = -1;
  int error = 0;
  bool done = false;
};

// Forks on the spawner thread; the job's pid, or its errno.
void spawn(SpawnJob& job) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(job.program.c_str()));
  for (const std::string& argument : job.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  LiveChildren& children = live_children();
  std::lock_guard guard(children.lock);
  if (children.stopping) {
    job.error = ECANCELED;
    return;
  }
  int status[2];
  if (pipe2(status, O_CLOEXEC) != 0) {
    job.error = errno;
    return;
  }
  ChildStart start{getpid(), job.program.c_str(), argv.data(), job.descriptors.data(),
                   static_cast<int>(job.descriptors.size()), status[1]};
  // The child shares our memory until its exec, and we wait for that
  // (vfork's way): no copy of the program's page tables, which for the whole
  // program took 4 to 8 ms a child, and no write faults in every thread
  // after it. No signal handler of ours may run in it before it has reset
  // them all.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pid_t pid = clone(
      [](void* argument) -> int {
        const ChildStart& child = *static_cast<const ChildStart*>(argument);
        become_child(child.parent, child.program, child.argv, child.descriptors, child.count,
                     child.status);
      },
      child_stack_top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  int fork_error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(status[1]);
  if (pid < 0) {
    close(status[0]);
    job.error = fork_error;
    return;
  }
  int child_error = 0;
  ssize_t got;
  do {
    got = read(status[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  close(status[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    job.error = child_error;
    return;
  }
  children.pids.insert(pid);
  job.pid = pid;
}

// The one thread that forks every child. Started on first use, never ended:
// its end is the children's death signal.
class Spawner {
 public:
  static Spawner& instance() {
    static auto* spawner = new Spawner();  // never destroyed
    return *spawner;
  }

  void run(SpawnJob& job) {
    std::unique_lock guard(lock_);
    jobs_.push_back(&job);
    wake_.notify_all();
    done_.wait(guard, [&job] { return job.done; });
  }

 private:
  Spawner() { std::thread([this] { serve(); }).detach(); }

  [[noreturn]] void serve() {
    while (true) {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return !jobs_.empty(); });
      SpawnJob* job = jobs_.front();
      jobs_.pop_front();
      guard.unlock();
      spawn(*job);
      guard.lock();
      job->done = true;
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<SpawnJob*> jobs_;
};

// True once `pid` has ended; it stays a zombie for its owner to reap.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;
  }
  return info.si_pid == pid;
}

}  // namespace

SpawnedChild::SpawnedChild(SpawnedChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)) {}

SpawnedChild::~SpawnedChild() {
  if (pid_ < 0) return;
  kill();
  (void)wait();
}

Result<SpawnedChild> SpawnedChild::start(const std::string& program,
                                         const std::vector<std::string>& arguments,
                                         std::span<const ChildDescriptor> descriptors) {
  if (descriptors.size() > kMaxDescriptors) return Error{os_error_text(EMFILE)};
  for (const ChildDescriptor& descriptor : descriptors) {
    if (descriptor.fd < 0 || descriptor.target < 0) return Error{os_error_text(EBADF)};
  }
  SpawnJob job{program, arguments, descriptors};
  Spawner::instance().run(job);
  if (job.pid < 0) return Error{os_error_text(job.error)};
  return SpawnedChild(job.pid);
}

void SpawnedChild::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

Result<int> SpawnedChild::wait() {
  if (pid_ < 0) return Error{os_error_text(ECHILD)};
  // Waits for the end without reaping, takes the child off the list, and only
  // then reaps it: until then its id cannot be given to another process.
  siginfo_t info{};
  int waited;
  do {
    waited = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  } while (waited != 0 && errno == EINTR);
  int wait_error = waited == 0 ? 0 : errno;
  {
    LiveChildren& children = live_children();
    std::lock_guard guard(children.lock);
    children.pids.erase(pid_);
  }
  pid_t pid = std::exchange(pid_, -1);  // nothing left to reap after a failure
  if (wait_error != 0) return Error{os_error_text(wait_error)};
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return last_os_error();
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

void stop_all_children(std::chrono::milliseconds limit) {
  LiveChildren& children = live_children();
  std::lock_guard guard(children.lock);
  children.stopping = true;
  for (pid_t pid : children.pids) ::kill(pid, SIGKILL);
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (pid_t pid : children.pids) {
    while (!has_ended(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace hmr::base
