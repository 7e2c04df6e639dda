#include "transcode/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "transcode_test_support.h"

namespace hmr::transcode {
namespace {

using testing::read_text;
using testing::TempDir;

// 'R', 'S', 'Z', ... from /proc/<pid>/stat; 0 once the process is gone.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size() ? 0 : text[name_end + 2];
}

bool ends_within(pid_t pid, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    char state = process_state(pid);
    if (state == 0 || state == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A shell that says its pid on standard output and then sleeps.
Result<ChildProcess> start_sleeper(pid_t& pid) {
  auto child = ChildProcess::start("/bin/sh", {"-c", "echo $$; exec sleep 30"});
  if (!child) return child;
  char text[32] = {};
  ssize_t got = read(child->stdout_pipe().get(), text, sizeof text - 1);
  pid = got > 0 ? std::stoi(text) : -1;
  return child;
}

TEST(ChildProcess, OutlivesTheThreadThatStartedIt) {
  // The death signal follows the thread that forked: a pool thread that ends
  // after starting FFmpeg must not take it along.
  pid_t pid = -1;
  std::optional<ChildProcess> child;
  std::thread([&] {
    auto started = start_sleeper(pid);
    ASSERT_TRUE(started) << started.error();
    child.emplace(std::move(started).value());
  }).join();
  ASSERT_TRUE(child);
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(process_state(pid), 0);
  EXPECT_NE(process_state(pid), 'Z');
  child->kill();
  auto code = child->wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 128 + SIGKILL);
  EXPECT_EQ(process_state(pid), 0);  // reaped
}

TEST(ChildProcess, DiesWithTheProgramEvenWhenItIsKilled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test runs this body again in a process of its own: the file is
  // named by the first, through the environment it hands down.
  TempDir dir;
  setenv("HMR_TEST_PID_FILE", dir.file("pid").c_str(), 0);
  const std::string pid_file = getenv("HMR_TEST_PID_FILE");
  EXPECT_EXIT(
      {
        pid_t pid = -1;
        auto child = start_sleeper(pid);
        if (!child) _exit(1);
        std::ofstream(pid_file) << pid;
        raise(SIGKILL);  // no clean-up of any kind runs
      },
      ::testing::KilledBySignal(SIGKILL), "");
  unsetenv("HMR_TEST_PID_FILE");
  pid_t pid = std::stoi(read_text(pid_file));
  EXPECT_TRUE(ends_within(pid, std::chrono::seconds(5))) << "FFmpeg " << pid << " lives on";
}

TEST(ChildProcess, ReportsAProgramThatCannotRun) {
  auto missing = ChildProcess::start("/nonexistent/ffmpeg", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  TempDir dir;
  testing::write_file(dir.file("plain"), "#!/bin/sh\n", 0644);
  auto not_executable = ChildProcess::start(dir.file("plain"), {});
  ASSERT_FALSE(not_executable);
  EXPECT_EQ(not_executable.error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace hmr::transcode
