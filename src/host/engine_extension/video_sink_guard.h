// Keeps a pause, a play or a seek from freezing the page while a video plays.
//
// Without compositing, the engine's video sink hands each frame to the
// page's thread and waits until it is drawn, holding the sink's lock. A state
// change asked on the page's thread meanwhile (a pause, a play, a seek) takes
// the same lock. The sink's `unlock` lets a waiting frame go, and GStreamer's
// base sink calls it before it takes the lock; but a frame that starts to wait
// just after that call is never let go, and both threads then wait for each
// other for good. The guard watches each state change of the engine's sink
// (found by its "repaint-cancelled" signal) and calls `unlock` again every
// `kSinkStallLimit` until the change returns.
#pragma once

#include <gst/gst.h>

#include <chrono>

namespace hmr::host {

inline constexpr std::chrono::milliseconds kSinkStallLimit{50};

// Starts the guard for this process: initialises GStreamer where the engine
// has not yet, and installs the guard's tracer hooks. Call it before the
// first medium is loaded; later calls do nothing. False when GStreamer cannot
// start.
bool guard_engine_video_sinks();

// Whether `element` is a sink the guard watches.
bool is_engine_video_sink(GstElement* element);

// How often the guard has let a stalled sink's frame go in this process.
int stalled_sinks_released();

}  // namespace hmr::host
