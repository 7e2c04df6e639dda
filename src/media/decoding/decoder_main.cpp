// halvenmoor-decoder: the decoding worker the program starts beside itself.
// It decodes the pictures, covers and headers of files the program opened and
// handed over on descriptor 3 (a socket), limited and sandboxed, so that a
// hostile file costs one job's answer and never the program. Descriptor 4 is
// the page in which it says which job it is on.
//
// Usage (the program's): halvenmoor-decoder --cpu-seconds N --decode-cpu-seconds M
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "media/decoding/decoder_channel.h"
#include "media/decoding/worker_limits.h"
#include "media/decoding/worker_loop.h"
#include "media/decoding/worker_sandbox.h"

#if defined(__SANITIZE_ADDRESS__)
#define HMR_WITH_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HMR_WITH_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef HMR_WITH_ADDRESS_SANITIZER
// Under AddressSanitizer no address-space limit can be set: a single
// allocation past what a legal picture needs ends the worker instead, and
// leak checking (which would start a thread) is left out.
extern "C" const char* __asan_default_options() {
  return "max_allocation_size_mb=1280:detect_leaks=0";
}
#endif

namespace {

constexpr int kSocket = 3;
constexpr int kProgressPage = 4;
constexpr int kUsage = 64;
constexpr int kNoSandbox = 65;

}  // namespace

int main(int argc, char** argv) {
  hmr::media::decoding::WorkerSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--cpu-seconds" && i + 1 < argc) {
      settings.cpu_seconds_per_job = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (argument == "--decode-cpu-seconds" && i + 1 < argc) {
      settings.decode_cpu_seconds = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      std::fprintf(stderr, "halvenmoor-decoder is started by halvenmoor, not by hand\n");
      _exit(kUsage);
    }
  }
  if (settings.cpu_seconds_per_job == 0) _exit(kUsage);
  auto progress = hmr::media::decoding::ProgressPage::attach(kProgressPage);
  if (!progress) _exit(kUsage);
  ::close(kProgressPage);
  // Never serve a job without the limits and the filter.
  if (!hmr::media::decoding::set_worker_limits()) _exit(kNoSandbox);
  hmr::media::decoding::warm_up_decoders();
  if (!hmr::media::decoding::enter_sandbox()) _exit(kNoSandbox);
  // _exit: nothing of the libraries' static state needs to end tidily.
  _exit(hmr::media::decoding::serve_requests(kSocket, settings, *progress));
}
