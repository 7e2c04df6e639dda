// The blocking-thread pool: long work (files, decoding, clipboard, network,
// FFmpeg) runs here, never on the main thread. The pool grows on demand, so a
// long conversion never starves a quick file command; idle threads end after
// a few seconds.
#pragma once

#include <functional>

namespace hmr::commands {

// Runs `work` on a pool thread. Any thread may call it. `work` must not throw
// (wrap bodies with the command layer, which turns exceptions into texts).
// Throws std::system_error when no thread can be started and none is left to
// take the job; `work` is then dropped unrun.
void run_blocking(std::function<void()> work);

}  // namespace hmr::commands
