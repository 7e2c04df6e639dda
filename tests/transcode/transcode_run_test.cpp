/*
 * Pins down how a video is converted by a child FFmpeg: its arguments, the share taken from
 * progress lines, the step from libx264 to libopenh264, the cache, cancelling and the error texts.
 * Tables check the pure functions. For whole runs the fixture points LOCALAPPDATA at a temporary
 * folder and puts a shell script where run_transcode looks for FFmpeg, so the script must be
 * installed before the run. Files written by the script show what the child did, and the recording
 * host keeps the events; its hook lets a test act in the middle of a run.
 */
#include "transcode/transcode_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <limits>
#include <thread>

#include "transcode/converted_cache.h"
#include "transcode_test_support.h"

namespace hmr::transcode {
namespace {

using testing::exists;
using testing::make_recording_host;
using testing::read_text;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

TEST(FfmpegArguments, FollowTheFixedVector) {
  // The order matters beyond FFmpeg itself: the encoder is the 13th argument and the output path
  // the last, and the fake scripts pick them out by those positions. The scale filter rounds each
  // side down to an even number, as yuv420p output needs, so a width of 323 becomes 322. The
  // question mark in 0:a:0? lets a video without sound pass.
  const std::vector<std::string> expected = {
      "-hide_banner", "-nostdin", "-y", "-i", "/v/in put.mov", "-map", "0:v:0", "-map", "0:a:0?",
      "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p", "-c:v", "libopenh264",
      "-b:v", "12M", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4",
      "-nostats", "-progress", "pipe:1", "/c/k.1.2.part"};
  EXPECT_EQ(ffmpeg_arguments("/v/in put.mov", "/c/k.1.2.part", "libopenh264"), expected);
  EXPECT_EQ(ffmpeg_arguments("/v/a", "/p", "libx264").size(), 27u);
  // Not an absolute path: never read as an address such as "http:" or "concat:".
  EXPECT_EQ(ffmpeg_arguments("http:x.mov", "/p", "libx264")[4], "file:http:x.mov");
}

TEST(ProgressRatio, TurnsPositionsIntoClampedShares) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    std::string line;
    std::optional<double> duration;
    std::optional<double> ratio;
  };
  // The share is the position in microseconds over the duration in seconds, held between 0 and 1:
  // 1000000 is 1 s, and 1 s of 2 s gives 0.5, while 3 s of 2 s is cut to 1.0. No value comes back
  // for text that is not wholly a number, for another key such as out_time_ms, or for a duration
  // that is absent, zero or negative.
  const std::vector<Case> cases = {
      {"out_time_us=1000000", 2.0, 0.5},
      {"out_time_us=-5", 2.0, 0.0},
      {"out_time_us=3000000", 2.0, 1.0},
      {"out_time_us=2e6", 4.0, 0.5},
      {"out_time_us=inf", 2.0, 1.0},
      {"out_time_us=N/A", 2.0, std::nullopt},
      {"out_time_us=nan", 2.0, std::nullopt},
      {"out_time_us=", 2.0, std::nullopt},
      {"out_time_us=5 ", 2.0, std::nullopt},
      {"out_time_ms=1000000", 2.0, std::nullopt},
      {"out_time_us=1000000", std::nullopt, std::nullopt},
      {"out_time_us=1000000", 0.0, std::nullopt},
      {"out_time_us=1000000", -1.0, std::nullopt},
      // "Duration: inf" is read as a number; infinity over infinity is no share.
      {"out_time_us=inf", kInfinity, std::nullopt},
      {"out_time_us=-inf", kInfinity, std::nullopt},
      {"out_time_us=1000000", kInfinity, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_ratio(c.line, c.duration), c.ratio) << c.line;
  }
}

// A per-user folder with a fake "ffmpeg" script that logs its arguments.
class FakeFfmpegRun : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = root_.file("videos/Clip One.mov");
    // The fake scripts never read the source, so its content only has to exist.
    write_file(source_, "not really a video");
  }

  std::string app_dir() const { return root_.file("local/com.tarqel-software.halvenmoor"); }
  std::string converted_dir() const { return app_dir() + "/converted"; }
  std::string log_path() const { return root_.file("argv.log"); }

  // `body` runs with $enc (the encoder), $out (the output file) and $log set.
  void install_script(const std::string& body) {
    // Bash is needed for ${@: -1}, the last argument. "$*" joins the arguments with spaces into
    // one log line per start, so the number of lines is the number of times the program ran.
    std::string script = "#!/bin/bash\n"
                         "log='" + log_path() + "'\n"
                         "printf '%s\\n' \"$*\" >> \"$log\"\n"
                         "out=\"${@: -1}\"\n"
                         "enc=\"${13}\"\n" + body;
    write_file(app_dir() + "/ffmpeg/ffmpeg", script, 0755);
  }

  std::vector<std::string> logged_runs() const {
    std::vector<std::string> runs;
    std::string text = read_text(log_path());
    // Each run ends in the newline that printf writes, so find always has one to stop at and the
    // last run is not left open.
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find('\n', pos);
      runs.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    return runs;
  }

  std::vector<std::string> converted_entries() const {
    std::vector<std::string> names;
    // The iterator throws if the folder does not exist, so this is for use after a run that has
    // created it. Its order is unspecified; the tests therefore expect no entry or a single one.
    for (const auto& entry : std::filesystem::directory_iterator(converted_dir())) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  // The order of these members counts: local_ takes its value from root_, so root_ has to be built
  // first, and it is destroyed last.
  TempDir root_;
  ScopedEnv local_{"LOCALAPPDATA", root_.file("local")};
  std::string source_;
};

TEST_F(FakeFfmpegRun, TriesTheSecondEncoderAndReportsProgress) {
  // The half-way line repeats until the test has seen its event, so that the
  // duration is known however the two pipes are scheduled.
  install_script(R"(
if [ "$enc" = libx264 ]; then echo "Unknown encoder 'libx264'" >&2; exit 1; fi
echo "  Duration: 00:00:02.00, start: 0.000000, bitrate: 1 kb/s" >&2
for i in $(seq 1 100); do
  echo "out_time_us=1000000"
  [ -e "$log.seen" ] && break
  sleep 0.1
done
printf 'out_time_us=N/A\nout_time_us=-5\r\nout_time_us=3000000\n'
printf 'converted by %s' "$enc" > "$out"
)");
  auto [recorder, host] = make_recording_host();
  // The hook drops the marker file that the script's loop waits for. An event needs a known
  // duration, so the marker also proves that the Duration line on stderr has been read.
  recorder->on_event = [this](const testing::RecordedEvent&) {
    write_file(log_path() + ".seen", "");
  };
  auto result = run_transcode(host, source_);
  ASSERT_TRUE(result) << result.error();

  std::string key_prefix = std::filesystem::path(*result).stem();
  EXPECT_EQ(*result, converted_dir() + "/" + key_prefix + ".mp4");
  EXPECT_EQ(read_text(*result), "converted by libopenh264");
  // A single entry means that no .part file stayed behind, neither from the failed encoder nor
  // from the successful one.
  EXPECT_EQ(converted_entries(), std::vector<std::string>{key_prefix + ".mp4"});

  auto runs = logged_runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].find("-c:v libx264 -b:v 12M"), std::string::npos);
  EXPECT_NE(runs[1].find("-c:v libopenh264 -b:v 12M"), std::string::npos);
  EXPECT_NE(runs[1].find("-i " + source_ + " -map"), std::string::npos);

  std::vector<double> ratios;
  for (const auto& event : recorder->events()) {
    EXPECT_EQ(event.name, "transcode-progress");
    EXPECT_EQ(event.payload["path"], source_);
    ratios.push_back(event.payload["ratio"].get<double>());
  }
  // Besides guarding the subtraction below, this asks for at least one half-way event plus the two
  // final ones.
  ASSERT_GE(ratios.size(), 3u);
  // The number of half-way events depends on timing, so the expected list is built from the count:
  // five events must be 0.5 three times, then 0.0 and 1.0. The N/A line gives no event, and the
  // carriage return after -5 does not spoil that number. The step back from 0.5 to 0.0 is passed
  // on as it is.
  std::vector<double> halves(ratios.size() - 2, 0.5);
  halves.insert(halves.end(), {0.0, 1.0});
  EXPECT_EQ(ratios, halves);
  EXPECT_EQ(base::dump_compact(recorder->events()[0].payload),
            "{\"path\":\"" + source_ + "\",\"ratio\":0.5}");

  // The same file again is answered from the cache: no FFmpeg, no event.
  auto again = run_transcode(host, source_);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *result);
  EXPECT_EQ(logged_runs().size(), 2u);
  EXPECT_EQ(recorder->events().size(), ratios.size());

  // A changed source is another key, so it is converted afresh.
  write_file(source_, "a longer, edited video");
  auto edited = run_transcode(host, source_);
  ASSERT_TRUE(edited) << edited.error();
  EXPECT_NE(*edited, *result);
  // Two more starts on top of the first two: libx264 is tried, and fails, again before
  // libopenh264, so an earlier failure does not change the order.
  EXPECT_EQ(logged_runs().size(), 4u);
}

TEST_F(FakeFfmpegRun, FfmpegGetsNoDescriptorOfOursBeyondItsPipes) {
  int leaked = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  // A number from 0 to 2 would pass the check below as a standard stream and prove nothing.
  ASSERT_GE(leaked, 3);
  // $$ is the shell's own process id even while ls runs, so the list shows what the script
  // inherited and not the descriptor ls opens to read the folder.
  install_script("ls /proc/$$/fd > \"$log.fds\"\necho mp4 > \"$out\"\n");
  auto [recorder, host] = make_recording_host();
  auto result = run_transcode(host, source_);
  // Closed before the assertion, which would leave the test early on failure.
  close(leaked);
  ASSERT_TRUE(result) << result.error();
  std::string fds = read_text(log_path() + ".fds");
  for (size_t pos = 0; pos < fds.size();) {
    size_t end = fds.find('\n', pos);
    int fd = std::stoi(fds.substr(pos, end - pos));
    pos = end + 1;
    // 0-2 are the child's standard streams; bash keeps its script on 255.
    EXPECT_TRUE(fd <= 2 || fd == 255) << "inherited descriptor " << fd;
  }
}

TEST_F(FakeFfmpegRun, BothEncodersFailingSilentlyGiveAnEmptyTextAndNoFiles) {
  // The script leaves a partial output and a failing exit code but writes nothing to stderr. The
  // error is then an empty string, which still counts as a failure, and both partial files have to
  // be gone.
  install_script("echo partial > \"$out\"\nexit 3\n");
  auto [recorder, host] = make_recording_host();
  auto result = run_transcode(host, source_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "");
  EXPECT_EQ(logged_runs().size(), 2u);
  EXPECT_TRUE(converted_entries().empty());
}

TEST_F(FakeFfmpegRun, AFailingSecondEncoderGivesItsLastLines) {
  install_script(R"(
for i in $(seq 1 12); do echo "$enc line $i" >&2; done
exit 1
)");
  auto [recorder, host] = make_recording_host();
  auto result = run_transcode(host, source_);
  ASSERT_FALSE(result);
  // Of the twelve lines only the last eight, 5 to 12, are kept, joined by newlines with none at
  // the end. Nothing from libx264 appears, because the later encoder's text replaces the earlier
  // one.
  std::string expected;
  for (int i = 5; i <= 12; ++i)
    expected += (i > 5 ? "\n" : "") + std::string("libopenh264 line ") + std::to_string(i);
  EXPECT_EQ(result.error(), expected);
}

TEST(MissingEncoderText, RecognisesOnlyThatEncodersOwnLine) {
  struct Case {
    const char* text;
    bool missing;
  } cases[] = {
      {"Unknown encoder 'libopenh264'", true},
      {"Stream mapping:\n[vost#0:0 @ 0x5581] Unknown encoder 'libopenh264'\nError", true},
      {"Unknown encoder 'libx264'", false},
      {"Unknown encoder 'libopenh264x'", false},
      {"xUnknown encoder 'libopenh264'", false},
      {"No space left on device", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_missing_encoder_text(c.text, "libopenh264"), c.missing) << c.text;
  }
}

TEST_F(FakeFfmpegRun, AnEncoderThisFfmpegLacksLeavesTheEarlierCause) {
  install_script(R"(
if [ "$enc" = libopenh264 ]; then echo "Unknown encoder 'libopenh264'" >&2; exit 1; fi
echo "[mp4 @ 0x55] Error writing trailer: No space left on device" >&2
echo "Conversion failed!" >&2
exit 1
)");
  auto [recorder, host] = make_recording_host();
  auto result = run_transcode(host, source_);
  ASSERT_FALSE(result);
  // That libopenh264 is unknown to this FFmpeg says nothing about the video, so the full disk met
  // by libx264 is reported instead.
  EXPECT_EQ(result.error(),
            "[mp4 @ 0x55] Error writing trailer: No space left on device\nConversion failed!");
  EXPECT_EQ(logged_runs().size(), 2u);
  EXPECT_TRUE(converted_entries().empty());
}

TEST_F(FakeFfmpegRun, CancelKillsTheChildAndTriesNoOtherEncoder) {
  // Left alone, the script would last about 40 s: 100 rounds of 0.1 s, then 30 s of sleep.
  // Finishing within 20 s therefore shows that the child was killed. exec keeps the process id
  // written to the pid file valid for the sleep.
  install_script(R"(
echo $$ > "$log.pid"
echo "Duration: 00:01:00.00" >&2
echo partial > "$out"
for i in $(seq 1 100); do echo "out_time_us=1000000"; sleep 0.1; done
exec sleep 30
)");
  auto [recorder, host] = make_recording_host();
  recorder->on_event = [this](const testing::RecordedEvent&) { set_cancel_flag(source_); };
  auto started = std::chrono::steady_clock::now();
  auto result = run_transcode(host, source_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Abgebrochen");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_EQ(logged_runs().size(), 1u);
  EXPECT_TRUE(converted_entries().empty());
  pid_t child = std::stoi(read_text(log_path() + ".pid"));
  // Signal 0 delivers nothing and only asks whether the process exists; an unreaped child would
  // still answer with 0.
  EXPECT_EQ(kill(child, 0), -1);  // killed and reaped, not a zombie
  EXPECT_EQ(errno, ESRCH);
  // The run unregistered: a new run of the path starts uncancelled.
  auto flag = register_cancel_flag(source_);
  EXPECT_FALSE(flag->cancelled.load());
  unregister_cancel_flag(source_, flag);
}

TEST_F(FakeFfmpegRun, ANewerRunOfThePathStopsTheOlderWithoutTouchingItsOutput) {
  // The marker file splits the two runs: the first to start creates it and hangs, a later one
  // finds it and converts. The half second keeps the newer run busy while the older is being
  // stopped, so a cleanup that removed the wrong file would show.
  install_script(R"(
echo "Duration: 00:01:00.00" >&2
if [ ! -e "$log.first" ]; then
  touch "$log.first"
  echo "older" > "$out"
  exec sleep 30
fi
sleep 0.5
printf 'newer %s' "$enc" > "$out"
)");
  auto [recorder, host] = make_recording_host();
  // h = host gives the thread its own copy of the handle.
  auto older = std::async(std::launch::async, [&, h = host] { return run_transcode(h, source_); });
  // Only once the older FFmpeg runs; a newer run started before would take its part.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!exists(log_path() + ".first") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto newer = run_transcode(host, source_);
  auto older_result = older.get();
  ASSERT_FALSE(older_result);
  EXPECT_EQ(older_result.error(), "Abgebrochen");
  ASSERT_TRUE(newer) << newer.error();
  EXPECT_EQ(read_text(*newer), "newer libx264");
  // One entry is the newer result alone; the older run's partial file is gone.
  EXPECT_EQ(converted_entries().size(), 1u);
}

TEST_F(FakeFfmpegRun, RefusesBeforeLookingAtTheSourceWhenNoFfmpegIsFound) {
  // With PATH unset and no script installed yet, neither place can supply an FFmpeg. The source
  // does not exist either, so the text returned shows which check comes first.
  ScopedEnv path("PATH", std::nullopt);
  auto [recorder, host] = make_recording_host();
  auto result = run_transcode(host, root_.file("missing.mov"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "FFmpeg ist nicht installiert");

  install_script("exit 0\n");
  auto missing = run_transcode(host, root_.file("missing.mov"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // The script logs as soon as it starts, so no log means that the missing source stopped the run
  // before FFmpeg was launched.
  EXPECT_FALSE(exists(log_path()));
}

TEST_F(FakeFfmpegRun, AProgramThatCannotStartFailsWithTheOsText) {
  // The file exists and is executable, but the system cannot find the interpreter named in its
  // first line, so starting it fails with the error for a missing file.
  write_file(app_dir() + "/ffmpeg/ffmpeg", "#!/nonexistent/interpreter\n", 0755);
  auto [recorder, host] = make_recording_host();
  auto result = run_transcode(host, source_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

// Debian's FFmpeg converts a small HEVC file that it made first.
TEST(RealFfmpeg, ConvertsHevcToH264) {
  if (access("/usr/bin/ffmpeg", X_OK) != 0 || access("/usr/bin/ffprobe", X_OK) != 0) {
    GTEST_SKIP() << "no /usr/bin/ffmpeg";
  }
  TempDir root;
  ScopedEnv local("LOCALAPPDATA", root.file("local"));
  std::string source = root.file("clip.mov");
  std::string make = "/usr/bin/ffmpeg -v error -f lavfi -i testsrc=size=322x242:rate=10 "
                     "-f lavfi -i sine=frequency=440 -t 1 -pix_fmt yuv420p -c:v libx265 "
                     "-x265-params log-level=error -c:a aac '" + source + "'";
  // The shell runs this line, hence the quotes around the path. Once both tools are present, a
  // failure to make the clip fails the test and does not skip it.
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::filesystem::create_directories(root.file("local/com.tarqel-software.halvenmoor/ffmpeg"));
  ASSERT_EQ(symlink("/usr/bin/ffmpeg",
                    root.file("local/com.tarqel-software.halvenmoor/ffmpeg/ffmpeg").c_str()),
            0);

  auto [recorder, host] = make_recording_host();
  auto result = run_transcode(host, source);
  ASSERT_TRUE(result) << result.error();
  std::string probe = "/usr/bin/ffprobe -v error -select_streams v:0 -show_entries "
                      "stream=codec_name,width,height -of csv=p=0 '" + *result + "' > '" +
                      (root.file("probe.txt")) + "'";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  // Both sides are even already, so the scale filter leaves 322x242 unchanged and only the codec
  // differs from the source.
  EXPECT_EQ(read_text(root.file("probe.txt")), "h264,322,242\n");
  auto events = recorder->events();
  ASSERT_FALSE(events.empty());
  for (const auto& event : events) {
    double ratio = event.payload["ratio"].get<double>();
    EXPECT_GE(ratio, 0.0);
    EXPECT_LE(ratio, 1.0);
  }
  // The last position reported need not equal the duration exactly, so the test asks for nearly
  // the end and not for 1.0.
  EXPECT_GT(events.back().payload["ratio"].get<double>(), 0.9);
}

}  // namespace
}  // namespace hmr::transcode
