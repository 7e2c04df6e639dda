// The program's exit for the conversions in progress: none of them outlives
// the process, and none leaves a partial file behind.
#pragma once

namespace hmr::transcode {

// Cancels every conversion, kills its FFmpeg and waits (bounded) for it to
// end, then deletes every partial file in progress. No conversion starts an
// FFmpeg afterwards. Any thread; meant for the last steps before _exit.
void stop_running_conversions();

}  // namespace hmr::transcode
