#include "transcode/transcode_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "base/os_error.h"
#include "base/paths.h"
#include "transcode/child_process.h"
#include "transcode/converted_cache.h"
#include "transcode/diagnostics_reader.h"
#include "transcode/ffmpeg_locator.h"
#include "transcode/line_reader.h"
#include "transcode/number_text.h"

namespace hmr::transcode {
namespace {

constexpr std::string_view kProgressPrefix = "out_time_us=";
// How often a silent FFmpeg is checked for a cancel request.
constexpr int kCancelPollMs = 250;

// FFmpeg reads "scheme:rest" inputs as URLs; only an absolute path is always
// a file, so anything else is handed over as an explicit file address.
std::string input_argument(const std::string& source) {
  return base::is_absolute_path(source) ? source : "file:" + source;
}

// Removes the run's registry entry on every way out, an unexpected one too.
class CancelRegistration {
 public:
  explicit CancelRegistration(const std::string& path)
      : path_(path), flag_(register_cancel_flag(path)) {}
  ~CancelRegistration() { unregister_cancel_flag(path_, flag_); }
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  const CancelFlagRef& flag() const { return flag_; }

 private:
  const std::string& path_;
  CancelFlagRef flag_;
};

// A reader thread that is never left joinable: joined on the normal way,
// let go on every other.
class ReaderThread {
 public:
  explicit ReaderThread(std::thread thread) : thread_(std::move(thread)) {}
  ~ReaderThread() {
    if (thread_.joinable()) thread_.detach();
  }
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;
  void join() { thread_.join(); }
  void let_go() { thread_.detach(); }

 private:
  std::thread thread_;
};

bool is_set(const CancelFlagRef& flag) { return flag->cancelled.load(std::memory_order_acquire); }

}  // namespace

std::vector<std::string> ffmpeg_arguments(const std::string& source,
                                          const std::string& partial_file,
                                          const std::string& encoder) {
  return {"-hide_banner", "-nostdin", "-y", "-i", input_argument(source),
          "-map", "0:v:0", "-map", "0:a:0?",
          "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p",
          "-c:v", encoder, "-b:v", "12M",
          "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4",
          "-nostats", "-progress", "pipe:1", partial_file};
}

std::optional<double> progress_ratio(std::string_view line, std::optional<double> duration) {
  if (!line.starts_with(kProgressPrefix)) return std::nullopt;
  auto position = parse_decimal_double(line.substr(kProgressPrefix.size()));
  // A NaN position would give a ratio of NaN, which JSON carries as null.
  if (!position || std::isnan(*position)) return std::nullopt;
  if (!duration || !(*duration > 0)) return std::nullopt;
  double ratio = (*position / 1'000'000.0) / *duration;
  // An infinite position over an infinite duration is NaN as well.
  if (std::isnan(ratio)) return std::nullopt;
  if (ratio < 0) ratio = 0;
  if (ratio > 1) ratio = 1;
  return ratio;
}

bool is_missing_encoder_text(std::string_view text, std::string_view encoder) {
  const std::string expected = "Unknown encoder '" + std::string(encoder) + "'";
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with(expected) &&
        (line.size() == expected.size() || line[line.size() - expected.size() - 1] == ' ')) {
      return true;
    }
  }
  return false;
}

void emit_transcode_progress(const commands::HostHandle& host, const std::string& path,
                             double ratio) {
  host.broadcast_event("transcode-progress", json{{"path", path}, {"ratio", ratio}});
}

Status run_ffmpeg_attempt(const commands::HostHandle& host, const std::string& ffmpeg,
                          const std::string& source, const std::string& partial_file,
                          const std::string& encoder, const CancelFlagRef& flag) {
  auto started = ChildProcess::start(ffmpeg, ffmpeg_arguments(source, partial_file, encoder));
  if (!started) return std::move(started).take_error();
  ChildProcess& child = started.value();

  auto duration = std::make_shared<SharedDuration>();
  auto tail = std::make_shared<StderrTail>();
  if (!child.stderr_pipe()) return Error{"no stderr"};
  // Started before standard output is read, so that the duration line FFmpeg
  // writes first is known when the progress lines arrive.
  ReaderThread reader(std::thread(read_ffmpeg_stderr, std::move(child.stderr_pipe()), duration,
                                  tail));
  if (!child.stdout_pipe()) return Error{"no stdout"};

  {
    LineReader lines(child.stdout_pipe().get());
    std::string line;
    auto cancelled = [&flag] { return is_set(flag); };
    while (true) {
      LineReader::Outcome outcome = lines.next(line, kCancelPollMs, cancelled);
      if (outcome == LineReader::Outcome::kStopped) {
        child.kill();
        break;
      }
      if (outcome != LineReader::Outcome::kLine) break;
      if (is_set(flag)) {
        child.kill();
        break;
      }
      if (!is_well_formed_utf8(line)) break;
      if (!line.starts_with(kProgressPrefix)) continue;
      std::lock_guard guard(duration->lock);
      if (auto ratio = progress_ratio(line, duration->seconds)) {
        emit_transcode_progress(host, source, *ratio);
      }
    }
  }
  // Closed before the wait, so that FFmpeg's further progress writes fail
  // instead of blocking on a full pipe.
  child.stdout_pipe().reset();

  Result<int> exit_code = child.wait();
  if (!exit_code) {
    reader.let_go();
    return std::move(exit_code).take_error();
  }
  reader.join();
  if (is_set(flag)) return Error{kCancelledText};
  if (*exit_code != 0) return Error{tail->joined()};
  return ok_status();
}

Result<std::string> run_transcode(const commands::HostHandle& host, const std::string& path) {
  std::optional<std::string> ffmpeg = find_ffmpeg();
  if (!ffmpeg) return Error{kNotInstalledText};

  struct stat source {};
  if (stat(path.c_str(), &source) != 0) return base::last_os_error();
  std::string key = converted_cache_key(path, static_cast<uint64_t>(source.st_size),
                                        file_time_of(source.st_mtim));
  auto dir = open_converted_dir();
  if (!dir) return std::move(dir).take_error();
  std::string final_file = final_file_path(*dir, key);
  if (auto cached = find_converted(final_file)) return *cached;

  Status outcome = ok_status();
  // Listed for the exit's clean-up until it is committed or discarded.
  RunningPartial partial(*dir, key);
  const std::string& partial_file = partial.path();
  {
    CancelRegistration registration(path);
    bool first_attempt = true;
    for (const char* encoder : kTranscodeEncoders) {
      Status attempt = run_ffmpeg_attempt(host, *ffmpeg, path, partial_file, encoder,
                                          registration.flag());
      // A later encoder that this FFmpeg lacks says nothing about the source:
      // the earlier attempt's text ("No space left on device", ...) is the cause.
      bool lacks_encoder = !attempt && is_missing_encoder_text(attempt.error(), encoder);
      if (first_attempt || !lacks_encoder) outcome = std::move(attempt);
      first_attempt = false;
      if (outcome || is_set(registration.flag())) break;
    }
  }
  if (!outcome) {
    discard_partial(partial_file);
    return std::move(outcome).take_error();
  }
  return commit_converted(partial_file, final_file);
}

}  // namespace hmr::transcode
