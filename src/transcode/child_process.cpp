#include "transcode/child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "base/os_error.h"

namespace hmr::transcode {
namespace {

Result<std::pair<base::UniqueFd, base::UniqueFd>> make_pipe() {
  int ends[2];
  // Close-on-exec, so that no other child (another conversion, the web
  // engine's helpers) inherits a write end and keeps our reader waiting.
  if (pipe2(ends, O_CLOEXEC) != 0) return base::last_os_error();
  return std::pair{base::UniqueFd(ends[0]), base::UniqueFd(ends[1])};
}

}  // namespace

ChildProcess::ChildProcess(base::SpawnedChild child, base::UniqueFd out, base::UniqueFd err)
    : child_(std::move(child)), stdout_(std::move(out)), stderr_(std::move(err)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : child_(std::move(other.child_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

ChildProcess::~ChildProcess() {
  // Killed before its pipes close, reaped by child_ after them.
  child_.kill();
  stdout_.reset();
  stderr_.reset();
}

Result<ChildProcess> ChildProcess::start(const std::string& program,
                                         const std::vector<std::string>& arguments) {
  auto out = make_pipe();
  if (!out) return std::move(out).take_error();
  auto err = make_pipe();
  if (!err) return std::move(err).take_error();

  const base::ChildDescriptor descriptors[] = {{out->second.get(), 1}, {err->second.get(), 2}};
  Result<base::SpawnedChild> child = base::SpawnedChild::start(program, arguments, descriptors);
  if (!child) return std::move(child).take_error();
  return ChildProcess(std::move(child).value(), std::move(out->first), std::move(err->first));
}

void ChildProcess::kill() { child_.kill(); }

Result<int> ChildProcess::wait() { return child_.wait(); }

}  // namespace hmr::transcode
