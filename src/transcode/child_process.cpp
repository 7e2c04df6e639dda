#include "transcode/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/os_error.h"

extern char** environ;

namespace hmr::transcode {
namespace {

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

Result<std::pair<UniqueFd, UniqueFd>> make_pipe() {
  int ends[2];
  // Close-on-exec, so that no other child (another conversion, the web
  // engine's helpers) inherits a write end and keeps our reader waiting.
  if (pipe2(ends, O_CLOEXEC) != 0) return last_os_error();
  return std::pair{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace

ChildProcess::ChildProcess(pid_t pid, UniqueFd out, UniqueFd err)
    : pid_(pid), stdout_(std::move(out)), stderr_(std::move(err)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess::~ChildProcess() {
  if (pid_ < 0) return;
  kill();
  stdout_.reset();
  stderr_.reset();
  (void)wait();
}

Result<ChildProcess> ChildProcess::start(const std::string& program,
                                         const std::vector<std::string>& arguments) {
  auto out = make_pipe();
  if (!out) return std::move(out).take_error();
  auto err = make_pipe();
  if (!err) return std::move(err).take_error();

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out->second.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err->second.get(), 2);
  // Nothing else of ours (sockets, files of other threads) reaches FFmpeg.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // The child starts with default signal handling and nothing blocked,
  // whatever our threads have set up.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int code = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                         environ);
  if (code != 0) return Error{os_error_text(code)};
  return ChildProcess(pid, std::move(out->first), std::move(err->first));
}

void ChildProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

Result<int> ChildProcess::wait() {
  if (pid_ < 0) return Error{os_error_text(ECHILD)};
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno == EINTR) continue;
    Error error = last_os_error();
    pid_ = -1;  // nothing left to reap
    return error;
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace hmr::transcode
