/*
 * Launches further copies of the program as separate processes, one for each path.
 * `open_in_new_instances` puts the switch before the path and leaves the start to its spawner,
 * which is `spawn_detached` unless the caller passes another.
 */
#include "app/new_instance.h"

#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <memory>

#include "app/instance_mode.h"
#include "base/os_error.h"

extern char** environ;

namespace hmr::app {

Result<std::string> own_executable() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n < 0) return base::last_os_error();
  // `readlink` writes no terminating zero, so the string is built from the returned length.
  return std::string(buffer, static_cast<size_t>(n));
}

Status spawn_detached(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow from `exe` and `args`, which must stay unchanged until `posix_spawn`
  // returns.
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only stdin/stdout/stderr: a child must never hold our sockets or locks.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Blocked and ignored signals survive an exec; the empty mask and the default SIGPIPE keep this
  // process's signal settings out of the child.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Without these flags the mask and the defaults set above would have no effect.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // `posix_spawn` returns its error number, so the text comes from `rc` and not from errno.
  if (rc != 0) return Error{base::os_error_text(rc)};
  // Reap the child whenever it ends, so it never lingers as a zombie.
  g_child_watch_add(pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return ok_status();
}

Status open_in_new_instances(const std::string& exe, const std::vector<std::string>& paths,
                             const Spawner& spawn) {
  for (const std::string& path : paths) {
    if (Status started = spawn(exe, {kNewInstanceSwitch, path}); !started) return started;
  }
  return ok_status();
}

}  // namespace hmr::app
