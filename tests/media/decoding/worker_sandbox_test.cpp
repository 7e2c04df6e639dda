// The worker's limits and system-call filter, each put on a forked child of
// the test (a death test) as the worker puts them on itself.
#include "media/decoding/worker_sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/sanitizer_build.h"
#include "media/decoding/decoder_wire.h"
#include "media/decoding/worker_limits.h"
#include "media/image/image_codec.h"

namespace hmr::media::decoding {
namespace {

// What the worker does before its first job.
void become_worker() {
  if (!set_worker_limits()) _exit(90);
  warm_up_decoders();
  if (!enter_sandbox()) _exit(91);
}

// Each of these runs in the forked child and ends it: 0 when all held.
[[noreturn]] void open_fails_and_decoding_works() {
  become_worker();
  const int opened = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
  if (opened >= 0 || errno != EACCES) _exit(1);
  if (::openat(AT_FDCWD, "/proc/self/status", O_RDONLY) >= 0) _exit(2);
  image::Image picture{8, 8, image::PixelLayout::kRgb8, std::vector<std::uint8_t>(192, 9)};
  Result<std::vector<std::uint8_t>> png = image::encode_png(picture);
  if (!png || !image::make_bytes_thumbnail(*png, 4)) _exit(3);
  _exit(0);
}

[[noreturn]] void open_a_socket() {
  become_worker();
  ::socket(AF_INET, SOCK_STREAM, 0);
  _exit(0);
}

[[noreturn]] void run_a_program() {
  become_worker();
  char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
  ::execve("/bin/true", argv, nullptr);
  _exit(0);
}

[[noreturn]] void fork_a_child() {
  become_worker();
  ::fork();
  _exit(0);
}

[[noreturn]] void map_executable_memory() {
  become_worker();
  void* code = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (code != MAP_FAILED) _exit(1);
  void* data = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) _exit(2);
  if (::mprotect(data, 4096, PROT_READ | PROT_EXEC) == 0) _exit(3);
  _exit(0);
}

[[noreturn]] void check_the_limits() {
  become_worker();
  rlimit limit{};
  if (!base::kAddressSanitizer) {
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_max != kWorkerAddressSpaceBytes) _exit(1);
    // Past the address space an allocation fails instead of taking memory.
    if (std::malloc(kWorkerAddressSpaceBytes) != nullptr) _exit(2);
  }
  if (::getrlimit(RLIMIT_CORE, &limit) != 0 || limit.rlim_max != 0) _exit(3);
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_max != kMaxResultBytes) _exit(4);
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max != kWorkerDescriptors) _exit(5);
  // Soft and hard alike: none can be raised again.
  limit.rlim_cur = limit.rlim_max = kWorkerDescriptors * 2;
  if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) _exit(6);
  _exit(0);
}

[[noreturn]] void spin_past_the_cpu_budget() {
  become_worker();
  if (!set_job_cpu_budget(1)) _exit(1);
  volatile std::uint64_t spin = 0;
  while (true) spin = spin + 1;
}

TEST(WorkerSandbox, OpeningAFileFailsAndDecodingStillWorks) {
  EXPECT_EXIT(open_fails_and_decoding_works(), ::testing::ExitedWithCode(0), "");
}

TEST(WorkerSandbox, NetworkExecAndForkEndTheWorker) {
  EXPECT_EXIT(open_a_socket(), ::testing::KilledBySignal(SIGSYS), "");
  EXPECT_EXIT(run_a_program(), ::testing::KilledBySignal(SIGSYS), "");
  EXPECT_EXIT(fork_a_child(), ::testing::KilledBySignal(SIGSYS), "");
}

TEST(WorkerSandbox, NoExecutableMemory) {
  EXPECT_EXIT(map_executable_memory(), ::testing::ExitedWithCode(0), "");
}

TEST(WorkerSandbox, LimitsHoldForTheWorkersLife) {
  EXPECT_EXIT(check_the_limits(), ::testing::ExitedWithCode(0), "");
}

TEST(WorkerSandbox, AJobPastItsCpuTimeEndsTheWorker) {
  EXPECT_EXIT(spin_past_the_cpu_budget(), ::testing::KilledBySignal(SIGXCPU), "");
}

}  // namespace
}  // namespace hmr::media::decoding
