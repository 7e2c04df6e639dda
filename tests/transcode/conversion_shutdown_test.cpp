#include "transcode/conversion_shutdown.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "transcode/child_process.h"
#include "transcode/transcode_run.h"
#include "transcode_test_support.h"

namespace hmr::transcode {
namespace {

using testing::make_recording_host;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::wait_for_line;
using testing::write_file;

// The stop is for good (no FFmpeg starts afterwards), so it runs in a process
// of its own; the scenario reports what went wrong on standard error.
void stop_during_a_conversion() {
  TempDir root;
  ScopedEnv local("LOCALAPPDATA", root.file("local"));
  std::string app_dir = root.file("local/com.tarqel-software.halvenmoor");
  std::string pid_file = root.file("ffmpeg.pid");
  // Writes its output and then sleeps without a word, as an encode of a long
  // video does between progress lines.
  write_file(app_dir + "/ffmpeg/ffmpeg",
             "#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\necho $$ > '" + pid_file +
                 "'\nexec sleep 30\n",
             0755);
  std::string source = root.file("clip.mov");
  write_file(source, "video");

  auto [recorder, host] = make_recording_host();
  auto run = std::async(std::launch::async, [&, h = host] { return run_transcode(h, source); });
  std::string pid_line = wait_for_line(pid_file);
  if (pid_line.empty()) {
    std::fprintf(stderr, "FFmpeg never started\n");
    _exit(1);
  }
  pid_t ffmpeg = std::stoi(pid_line);

  auto started = std::chrono::steady_clock::now();
  stop_running_conversions();
  auto took = std::chrono::steady_clock::now() - started;

  bool ok = true;
  auto fail = [&ok](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    ok = false;
  };
  // Already on return, not only once the run has noticed.
  std::string converted = app_dir + "/converted";
  for (const auto& entry : std::filesystem::directory_iterator(converted)) {
    fail("left behind: " + entry.path().filename().string());
  }
  // The run reaps its child at any moment, so a process that is gone by the
  // time its state is read has ended too.
  std::string state = read_text("/proc/" + std::to_string(ffmpeg) + "/stat");
  if (!state.empty() && state.find(") Z") == std::string::npos) fail("FFmpeg still runs");
  if (took > std::chrono::seconds(2)) fail("the stop took too long");
  auto result = run.get();
  if (result || result.error() != "Abgebrochen") {
    fail("the run ended with: " + (result ? *result : result.error()));
  }
  auto later = ChildProcess::start("/bin/true", {});
  if (later) fail("a child started after the stop");
  if (ok) std::fprintf(stderr, "stopped cleanly\n");
  std::fflush(stderr);
  _exit(ok ? 0 : 1);
}

TEST(StopRunningConversions, KillsFfmpegAndDeletesThePartialFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stop_during_a_conversion(), ::testing::ExitedWithCode(0), "stopped cleanly");
}

}  // namespace
}  // namespace hmr::transcode
