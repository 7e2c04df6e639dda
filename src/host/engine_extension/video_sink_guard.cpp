#include "host/engine_extension/video_sink_guard.h"

#include <gst/base/gstbasesink.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace hmr::host {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> released_count{0};

// Lets go of the frame the sink may be waiting with: what the base sink
// does itself before it takes its lock for a state change.
void unlock_sink(GstElement* sink) {
  GstBaseSinkClass* sink_class = GST_BASE_SINK_GET_CLASS(sink);
  if (sink_class->unlock) sink_class->unlock(GST_BASE_SINK(sink));
}

// The state changes of the engine's sinks under way, and the thread that
// unlocks those that take too long.
class SinkWatch {
 public:
  void entered(GstElement* sink) {
    gst_object_ref(sink);
    {
      std::lock_guard lock(mutex_);
      changes_.push_back({sink, Clock::now(), false});
      if (!started_) {
        std::thread([this] { run(); }).detach();
        started_ = true;
      }
    }
    wake_.notify_one();
  }

  void left(GstElement* sink) {
    {
      std::lock_guard lock(mutex_);
      // A change can nest in another of the same sink on the same thread;
      // the innermost is the one that ends.
      auto change = std::find_if(changes_.rbegin(), changes_.rend(),
                                 [sink](const Change& c) { return c.sink == sink; });
      if (change == changes_.rend()) return;
      changes_.erase(std::next(change).base());
    }
    gst_object_unref(sink);
  }

 private:
  struct Change {
    GstElement* sink;
    Clock::time_point since;  // start, or the last unlock
    bool stalled;
  };

  // Unlocking under the watch's lock keeps the sink alive through the call:
  // `left` waits for it, and the change holds a reference until then. The
  // sink's `unlock` takes only the engine's short drawing lock.
  [[noreturn]] void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (changes_.empty()) {
        wake_.wait(lock);
        continue;
      }
      auto first = std::min_element(changes_.begin(), changes_.end(),
                                    [](const Change& a, const Change& b) { return a.since < b.since; });
      wake_.wait_until(lock, first->since + kSinkStallLimit);
      const auto now = Clock::now();
      for (Change& change : changes_) {
        if (now - change.since < kSinkStallLimit) continue;
        if (!change.stalled) {
          change.stalled = true;
          released_count.fetch_add(1, std::memory_order_relaxed);
          g_message("the engine's video output was stuck in a state change; its waiting frame is let go");
        }
        unlock_sink(change.sink);
        change.since = now;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Change> changes_;
  bool started_ = false;
};

// Lives as long as the process: the engine's streaming threads may call the
// hooks until its very end.
SinkWatch& watch() {
  static auto* sinks = new SinkWatch;
  return *sinks;
}

// The hooks' signatures, as GStreamer's tracing documents them.
void on_change_state_pre(GObject*, GstClockTime, GstElement* element, GstStateChange) {
  if (is_engine_video_sink(element)) watch().entered(element);
}

void on_change_state_post(GObject*, GstClockTime, GstElement* element, GstStateChange,
                          GstStateChangeReturn) {
  if (is_engine_video_sink(element)) watch().left(element);
}

// A tracer object of our own only to own the hooks.
struct SinkGuardTracer {
  GstTracer parent;
};
struct SinkGuardTracerClass {
  GstTracerClass parent_class;
};

GType sink_guard_tracer_get_type() {
  static const GType type = g_type_register_static_simple(
      GST_TYPE_TRACER, "HmrSinkGuardTracer", sizeof(SinkGuardTracerClass), nullptr,
      sizeof(SinkGuardTracer), nullptr, GTypeFlags{});
  return type;
}

}  // namespace

bool is_engine_video_sink(GstElement* element) {
  // Checked for every element's every state change: one type seen last time.
  static std::atomic<GType> known{0};
  const GType type = G_OBJECT_TYPE(element);
  if (type == known.load(std::memory_order_relaxed)) return true;
  if (!GST_IS_BASE_SINK(element) || g_signal_lookup("repaint-cancelled", type) == 0) return false;
  known.store(type, std::memory_order_relaxed);
  return true;
}

bool guard_engine_video_sinks() {
  static const bool guarded = [] {
    GError* error = nullptr;
    if (!gst_is_initialized() && !gst_init_check(nullptr, nullptr, &error)) {
      g_warning("the video guard cannot start GStreamer: %s", error ? error->message : "");
      g_clear_error(&error);
      return false;
    }
    auto* tracer = GST_TRACER(g_object_ref_sink(g_object_new(sink_guard_tracer_get_type(), nullptr)));
    gst_tracing_register_hook(tracer, "element-change-state-pre", G_CALLBACK(on_change_state_pre));
    gst_tracing_register_hook(tracer, "element-change-state-post", G_CALLBACK(on_change_state_post));
    return true;  // the hooks hold the tracer from here on
  }();
  return guarded;
}

int stalled_sinks_released() { return released_count.load(std::memory_order_relaxed); }

}  // namespace hmr::host
