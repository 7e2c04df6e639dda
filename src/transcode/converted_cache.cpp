/*
 * Names, finds, commits and sweeps the files of the "converted" folder. A source's path, size and
 * modification time give a key; the partial file's name adds the process id and a run number to
 * it, and commit_converted renames that file to the key's final name. The sweep reads the process
 * id back out of the name to tell a dead run's leftovers from a live run's file. Within the
 * process, a locked set of running partial paths lets discard_running_partials delete them all at
 * exit.
 */
#include "transcode/converted_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "base/app_dirs.h"
#include "base/atomic_file.h"
#include "base/os_error.h"
#include "base/paths.h"
#include "base/unique_dir.h"
#include "base/unique_fd.h"
#include "transcode/ffmpeg_locator.h"
#include "transcode/siphash.h"

namespace hmr::transcode {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr FileTime kStartTimeSlack = 10'000'000;  // 1 s

// A length of time in FileTime's 100 ns units, without the shift to 1601: 1.5 s gives 15,000,000.
FileTime boot_units(const struct timespec& since_boot) {
  return static_cast<FileTime>(since_boot.tv_sec) * 10'000'000ULL +
         static_cast<FileTime>(since_boot.tv_nsec) / 100;
}

std::optional<uint64_t> parse_decimal_u64(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "12a" stops early, and "-1", an empty text or a number beyond
  // 64 bits is refused as well.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The writer's process id in "<key>.<pid>.<n>.part"; none for any other name.
std::optional<pid_t> partial_file_pid(std::string_view name) {
  constexpr std::string_view kSuffix = ".part";
  if (!name.ends_with(kSuffix)) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  // Read from the right, so the key may itself hold dots: "k.42.3.part" loses ".part", then the
  // run number 3, and leaves "k.42", whose last piece is the process id 42.
  size_t run_dot = name.rfind('.');
  if (run_dot == std::string_view::npos || !parse_decimal_u64(name.substr(run_dot + 1))) {
    return std::nullopt;
  }
  name = name.substr(0, run_dot);
  size_t pid_dot = name.rfind('.');
  // A dot at position 0 would mean an empty key, as in ".42.3.part".
  if (pid_dot == std::string_view::npos || pid_dot == 0) return std::nullopt;
  std::optional<uint64_t> pid = parse_decimal_u64(name.substr(pid_dot + 1));
  if (!pid || *pid == 0 || *pid > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

// `lock` guards `paths`, which holds one path for each living RunningPartial.
struct RunningPartials {
  std::mutex lock;
  std::unordered_set<std::string> paths;
};

RunningPartials& running_partials() {
  static auto* running = new RunningPartials();  // never destroyed: used up to _exit
  return *running;
}

}  // namespace

FileTime file_time_of(const struct timespec& time) {
  int64_t seconds = time.tv_sec + kSecondsFrom1601To1970;
  // Times before 1601 become 0, since FileTime is unsigned.
  if (seconds < 0) return 0;
  return static_cast<FileTime>(seconds) * 10'000'000ULL +
         static_cast<FileTime>(time.tv_nsec) / 100;
}

FileTime file_time_now() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return file_time_of(now);
}

// A source that is edited or moved gets another key, so its earlier result is no longer found. The
// order, widths and fixed values written here are part of the key: changing any of them orphans
// the files already cached.
std::string converted_cache_key(const std::string& path, uint64_t size, FileTime modified) {
  SipHash13 hash;
  hash.write(path);
  hash.write(std::string_view("\xff", 1));
  hash.write_u64_le(size);
  hash.write_u64_le(1);
  hash.write_u64_le(modified);
  // Sixteen hex digits and the closing NUL. Zero padding keeps the length constant: a hash of 255
  // ends in "ff" after fourteen zeros.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash.finish()));
  return text;
}

Result<std::string> open_converted_dir() {
  auto local = base::local_app_dir();
  if (!local) return Error{kNoLocalDirText};
  std::string dir = base::join_path(*local, "converted");
  if (Status made = base::create_directories(dir); !made) return std::move(made).take_error();
  sweep_converted_dir(dir, file_time_now());
  return dir;
}

// None means that the process is gone. Every unreadable or malformed answer gives 0 instead, which
// is_orphaned_partial can never take for a later start, so doubt keeps the file.
std::optional<FileTime> process_start_time(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  // Unreadable for another reason than its absence: taken as a process that
  // started at the dawn of time, so that its files stay.
  if (!fd) return errno == ENOENT || errno == ESRCH ? std::nullopt : std::optional<FileTime>(0);
  char buffer[1024];
  ssize_t got = read(fd.get(), buffer, sizeof buffer - 1);
  if (got <= 0) return FileTime{0};
  std::string_view stat(buffer, static_cast<size_t>(got));
  // The name in parentheses may hold blanks; field 22 (start time in clock
  // ticks since boot) is the 20th after it.
  size_t name_end = stat.rfind(')');
  if (name_end == std::string_view::npos) return FileTime{0};
  stat.remove_prefix(name_end + 1);
  std::optional<uint64_t> ticks;
  // The first token after the name is field 3, hence the start value. A line that ends early
  // leaves `ticks` empty.
  for (int field = 3; field <= 22 && !stat.empty(); ++field) {
    stat.remove_prefix(std::min(stat.find_first_not_of(' '), stat.size()));
    std::string_view token = stat.substr(0, stat.find(' '));
    stat.remove_prefix(token.size());
    if (field == 22) ticks = parse_decimal_u64(token);
  }
  long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (!ticks || ticks_per_second <= 0) return FileTime{0};
  struct timespec wall {}, boot {};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  // Wall clock minus time since boot is the moment of booting. The minimum stops the unsigned
  // subtraction from wrapping when the wall clock is set very early.
  FileTime booted = file_time_of(wall) - std::min(file_time_of(wall), boot_units(boot));
  // At 100 ticks per second a tick is 100,000 units, so 250 ticks put the start 2.5 s after
  // booting.
  return booted + *ticks * (10'000'000ULL / static_cast<uint64_t>(ticks_per_second));
}

// Process ids are reused, so a living process is not proof enough: one that started after the file
// was last written cannot be its writer. For a file written at second 50, a start at 50.8 keeps it
// and one at 51.5 makes it an orphan. Names without a process id, such as the final files, are
// left to the age limit.
bool is_orphaned_partial(std::string_view name, FileTime written,
                         const ProcessStartTime& started_at) {
  std::optional<pid_t> pid = partial_file_pid(name);
  if (!pid) return false;
  std::optional<FileTime> started = started_at(*pid);
  // The start time is known to a clock tick, the boot time to a little less:
  // a second's grace keeps a live run's fresh file.
  return !started || *started > written + kStartTimeSlack;
}

void sweep_converted_dir(const std::string& dir, FileTime now,
                         const ProcessStartTime& started_at) {
  base::UniqueDir listing(opendir(dir.c_str()));
  if (!listing) return;
  int dir_fd = dirfd(listing.get());
  while (dirent* entry = readdir(listing.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A symbolic link is judged by its own time, not its target's, and unlinkat removes only the
    // link.
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    FileTime written = file_time_of(st.st_mtim);
    // A file dated in the future would wrap to an enormous age in the unsigned subtraction, so it
    // is first ruled out and never expires.
    bool expired = written <= now && now - written > kSweepAgeLimit;
    // unlinkat without AT_REMOVEDIR refuses folders, which therefore stay.
    if (expired || is_orphaned_partial(name, written, started_at)) {
      unlinkat(dir_fd, entry->d_name, 0);
    }
  }
}

void sweep_converted_cache() {
  auto local = base::local_app_dir();
  if (!local) return;
  sweep_converted_dir(base::join_path(*local, "converted"), file_time_now());
}

std::string final_file_path(const std::string& dir, const std::string& key) {
  return base::join_path(dir, key + ".mp4");
}

// The process id separates programs that share the folder, and the counter separates runs within
// one, so two runs of the same key never write to the same file. partial_file_pid parses this
// form; change both together.
std::string partial_file_path(const std::string& dir, const std::string& key) {
  static std::atomic<uint64_t> run_counter{0};
  uint64_t run = run_counter.fetch_add(1) + 1;
  return base::join_path(dir, key + "." + std::to_string(getpid()) + "." + std::to_string(run) +
                            ".part");
}

RunningPartial::RunningPartial(const std::string& dir, const std::string& key)
    : path_(partial_file_path(dir, key)) {
  RunningPartials& running = running_partials();
  std::lock_guard guard(running.lock);
  running.paths.insert(path_);
}

// Only the entry in the set goes; the file itself is left alone, as it may have been renamed by
// then.
RunningPartial::~RunningPartial() {
  RunningPartials& running = running_partials();
  std::lock_guard guard(running.lock);
  running.paths.erase(path_);
}

// The lock is held throughout, so a new RunningPartial waits until the deletions are done. The
// entries stay in the set for their owners to erase.
void discard_running_partials() {
  RunningPartials& running = running_partials();
  std::lock_guard guard(running.lock);
  for (const std::string& path : running.paths) discard_partial(path);
}

std::optional<std::string> find_converted(const std::string& final_file) {
  struct stat st {};
  if (stat(final_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return base::lossy_utf8(final_file);
}

// The rename replaces an existing final file in one step. When it fails, the partial file stays
// for the caller to deal with.
Result<std::string> commit_converted(const std::string& partial_file,
                                     const std::string& final_file) {
  if (rename(partial_file.c_str(), final_file.c_str()) != 0) return base::last_os_error();
  return base::lossy_utf8(final_file);
}

// The result is ignored, so a file that was never created or is already gone does no harm.
void discard_partial(const std::string& partial_file) { unlink(partial_file.c_str()); }

}  // namespace hmr::transcode
