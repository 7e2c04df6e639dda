#include "transcode/conversion_shutdown.h"

#include <chrono>

#include "transcode/cancel_registry.h"
#include "transcode/child_process.h"
#include "transcode/converted_cache.h"

namespace hmr::transcode {
namespace {

// A killed FFmpeg ends within milliseconds; the limit only guards against a
// child stuck in the kernel (a hung mount) holding up the exit.
constexpr std::chrono::milliseconds kChildEndLimit{2000};

}  // namespace

void stop_running_conversions() {
  // Flags first, so that no run goes on to its next encoder.
  cancel_all_conversions();
  base::stop_all_children(kChildEndLimit);
  // Only now: a child that was still opening its output could create it again.
  discard_running_partials();
}

}  // namespace hmr::transcode
