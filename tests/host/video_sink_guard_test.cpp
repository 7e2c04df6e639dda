// The video guard against a sink that behaves as the engine's does at its
// worst: its first frame waits to be drawn, holding the sink's lock, and the
// one `unlock` the base sink makes before a state change comes too early to
// let it go. Without the guard the pause below never returns.
#include "host/engine_extension/video_sink_guard.h"

#include <gst/base/gstbasesink.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace hmr::host {
namespace {

using namespace std::chrono_literals;

// What the test and the sink's streaming thread share.
struct Frames {
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;  // the first frame waits to be drawn
  int unlocks = 0;
};
Frames frames;

struct StallingSink {
  GstBaseSink parent;
};
struct StallingSinkClass {
  GstBaseSinkClass parent_class;
};

// The first frame goes only on the second unlock after it began to wait.
GstFlowReturn stalling_render(GstBaseSink*, GstBuffer*) {
  static bool first = true;
  if (!first) return GST_FLOW_OK;
  first = false;
  std::unique_lock lock(frames.mutex);
  frames.waiting = true;
  const int seen = frames.unlocks;
  frames.changed.notify_all();
  frames.changed.wait(lock, [seen] { return frames.unlocks >= seen + 2; });
  frames.waiting = false;
  frames.changed.notify_all();
  return GST_FLOW_OK;
}

gboolean stalling_unlock(GstBaseSink*) {
  std::lock_guard lock(frames.mutex);
  ++frames.unlocks;
  frames.changed.notify_all();
  return TRUE;
}

void stalling_sink_class_init(gpointer klass, gpointer) {
  auto* sink_class = static_cast<GstBaseSinkClass*>(klass);
  sink_class->render = stalling_render;
  sink_class->unlock = stalling_unlock;
  // The engine's sink has this signal; the guard knows its sinks by it.
  g_signal_new("repaint-cancelled", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
               nullptr, nullptr, G_TYPE_NONE, 0);
  static GstStaticPadTemplate sink_template =
      GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(klass), &sink_template);
  gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "stalling sink", "Sink",
                                        "waits like the engine's video sink", "tests");
}

GType stalling_sink_get_type() {
  static const GType type = g_type_register_static_simple(
      GST_TYPE_BASE_SINK, "HmrTestStallingSink", sizeof(StallingSinkClass),
      stalling_sink_class_init, sizeof(StallingSink), nullptr, GTypeFlags{});
  return type;
}

class VideoSinkGuardTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guard_engine_video_sinks()); }
};

TEST_F(VideoSinkGuardTest, KnowsTheEngineSinkByItsSignal) {
  GstElement* stalling = GST_ELEMENT(g_object_ref_sink(g_object_new(stalling_sink_get_type(), nullptr)));
  GstElement* plain = gst_element_factory_make("fakesink", nullptr);
  GstElement* source = gst_element_factory_make("fakesrc", nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(is_engine_video_sink(stalling));
  EXPECT_FALSE(is_engine_video_sink(plain));
  EXPECT_FALSE(is_engine_video_sink(source));
  gst_object_unref(stalling);
  gst_object_unref(plain);
  gst_object_unref(source);
}

TEST_F(VideoSinkGuardTest, APauseWhileAFrameWaitsReturns) {
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("fakesrc", nullptr);
  GstElement* sink = GST_ELEMENT(g_object_new(stalling_sink_get_type(), nullptr));
  ASSERT_NE(source, nullptr);
  g_object_set(source, "num-buffers", 4, nullptr);
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
  ASSERT_TRUE(gst_element_link(source, sink));
  const int released_before = stalled_sinks_released();

  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  {
    std::unique_lock lock(frames.mutex);
    ASSERT_TRUE(frames.changed.wait_for(lock, 20s, [] { return frames.waiting; }))
        << "the first frame never reached the sink";
  }

  // Should the guard fail, this lets the frame go after a while, so that
  // the test ends with a failure instead of hanging.
  bool rescued = false;
  std::thread rescue([&] {
    std::unique_lock lock(frames.mutex);
    if (frames.changed.wait_for(lock, 20s, [] { return !frames.waiting; })) return;
    rescued = true;
    frames.unlocks += 2;
    frames.changed.notify_all();
  });
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  rescue.join();

  EXPECT_FALSE(rescued) << "the pause waited for the frame until the test let it go";
  EXPECT_GT(stalled_sinks_released(), released_before);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

}  // namespace
}  // namespace hmr::host
