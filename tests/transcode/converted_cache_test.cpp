/*
 * Exercises the cache of converted videos on real temporary folders: hash and key, file times,
 * file names, commits and the sweep that clears old entries. File ages are set with set_mtime and
 * judged against a "now" that is passed in, so no test has to wait. Process start times are
 * injected the same way, except where the test looks at its own process. Tests that let the code
 * find its folder point LOCALAPPDATA at a temporary folder first.
 */
#include "transcode/converted_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "transcode/siphash.h"
#include "transcode_test_support.h"

namespace hmr::transcode {
namespace {

using testing::exists;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Reference values from CPython's SipHash-1-3 with a zero key.
TEST(SipHash13, MatchesAnIndependentImplementation) {
  struct Vector {
    std::string message;
    uint64_t hash;
  };
  std::string bytes64;
  // 64 bytes fill eight 8-byte words exactly, a case where no left-over bytes go into the last
  // block beside the length.
  for (int i = 0; i < 64; ++i) bytes64 += static_cast<char>(i);
  const std::vector<Vector> vectors = {
      {"a", 0x407448d2b89b1813ULL},
      {"abcdefg", 0x6db12aae9070f506ULL},
      {"abcdefgh", 0x3f7b849c0b8e35eaULL},
      {"hello world, sip", 0x7fc0b9d0d55312c4ULL},
      {bytes64, 0x75e05fd5bbc870c6ULL},
  };
  for (const Vector& v : vectors) {
    SipHash13 whole;
    whole.write(v.message);
    EXPECT_EQ(whole.finish(), v.hash) << v.message;
    SipHash13 pieces;  // fed in uneven pieces
    // Three-byte pieces straddle the hash's 8-byte words, so bytes must be carried from one write
    // to the next: "abcdefgh" arrives as 3, 3 and 2 bytes and must still hash as one word.
    for (size_t pos = 0; pos < v.message.size(); pos += 3) pieces.write(v.message.substr(pos, 3));
    EXPECT_EQ(pieces.finish(), v.hash) << v.message;
  }
}

TEST(ConvertedCacheKey, HashesTheExactPathSizeAndTime) {
  // The literal pins the key itself. The comparisons below only show that inputs matter, and would
  // still pass if the hashing changed and existing cache files were no longer found.
  EXPECT_EQ(converted_cache_key("/v/A.mov", 1234, 133000000000000000ULL), "df1340b94bb29e9e");
  const std::string base = converted_cache_key("/v/a.mov", 1234, 133000000000000000ULL);
  EXPECT_NE(base, converted_cache_key("/v/A.mov", 1234, 133000000000000000ULL));
  // The path is hashed as text and not resolved: this one names the same file but gets a key of
  // its own.
  EXPECT_NE(base, converted_cache_key("/v/./a.mov", 1234, 133000000000000000ULL));
  EXPECT_NE(base, converted_cache_key("/v/a.mov", 1235, 133000000000000000ULL));
  EXPECT_NE(base, converted_cache_key("/v/a.mov", 1234, 133000000000000001ULL));
  EXPECT_EQ(base, converted_cache_key("/v/a.mov", 1234, 133000000000000000ULL));
  // Keys always have 16 digits; search a small one out to see the zeros kept.
  bool found_leading_zero = false;
  // About one key in 16 starts with a zero, so 200 sizes are ample. A key printed without padding
  // would already fail the length check.
  for (uint64_t size = 0; size < 200 && !found_leading_zero; ++size) {
    std::string key = converted_cache_key("/v", size, 0);
    ASSERT_EQ(key.size(), 16u);
    ASSERT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    found_leading_zero = key.front() == '0';
  }
  EXPECT_TRUE(found_leading_zero);
}

TEST(FileTime, CountsHundredNanosecondsSince1601) {
  // The Unix epoch lies 11,644,473,600 seconds after 1601, which is this number in units of 100
  // ns.
  EXPECT_EQ(file_time_of({0, 0}), 116444736000000000ULL);
  // One second adds 10,000,000 units, and 999 ns are cut down to 9 units, not rounded up to 10.
  EXPECT_EQ(file_time_of({1, 999}), 116444736010000009ULL);
  // One second before 1601 gives zero instead of wrapping round to a huge time.
  EXPECT_EQ(file_time_of({-11644473601, 0}), 0u);
}

// Turns a file time back into seconds and nanoseconds since 1970, for times from 1970 on. The time
// is set on a symbolic link itself, which the sweep test needs because its link points nowhere.
void set_mtime(const std::string& path, FileTime when) {
  int64_t unix_units = static_cast<int64_t>(when) - 116444736000000000LL;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = unix_units / 10'000'000;
  times[0].tv_nsec = times[1].tv_nsec = (unix_units % 10'000'000) * 100;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(SweepConvertedDir, DeletesEntriesStrictlyOlderThanSevenDays) {
  TempDir dir;
  const FileTime now = 134000000000000000ULL;
  struct Entry {
    std::string name;
    FileTime written;
    bool stays;
  };
  // An entry exactly at the limit stays and one 100 ns older goes. A foreign name gives no
  // protection, and a time in the future counts as fresh.
  const std::vector<Entry> entries = {
      {"exactly-seven-days.mp4", now - kSweepAgeLimit, true},
      {"one-unit-older.mp4", now - kSweepAgeLimit - 1, false},
      {"old.1.2.part", now - 2 * kSweepAgeLimit, false},
      {"foreign.txt", now - kSweepAgeLimit - 10'000'000, false},
      {"fresh.mp4", now - 10, true},
      {"future.mp4", now + 10'000'000, true},
  };
  for (const Entry& e : entries) {
    write_file(dir.file(e.name), "x");
    set_mtime(dir.file(e.name), e.written);
  }
  // The folder is empty and three limits old, so neither its contents nor its age is what keeps
  // it.
  ASSERT_EQ(mkdir(dir.file("old-subfolder").c_str(), 0700), 0);
  set_mtime(dir.file("old-subfolder"), now - 3 * kSweepAgeLimit);
  ASSERT_EQ(symlink("/nonexistent", dir.file("old-link").c_str()), 0);
  set_mtime(dir.file("old-link"), now - 3 * kSweepAgeLimit);

  sweep_converted_dir(dir.path(), now);
  for (const Entry& e : entries) EXPECT_EQ(exists(dir.file(e.name)), e.stays) << e.name;
  EXPECT_TRUE(exists(dir.file("old-subfolder")));
  EXPECT_FALSE(exists(dir.file("old-link")));  // the link itself, judged by its own time

  sweep_converted_dir(dir.file("missing"), now);  // an unlistable folder is no error
}

// A partial file is orphaned when no process has the id in its name, or when the process that has
// it started after the file was written, so that the id must have been reused.
TEST(OrphanedPartial, JudgesTheWriterByItsIdAndStartTime) {
  const FileTime written = 134000000000000000ULL;
  const FileTime second = 10'000'000;
  // Process 100 is gone, 200 started before the write, 300 long after it, 400
  // just after it (within the start time's grace).
  ProcessStartTime started_at = [&](pid_t pid) -> std::optional<FileTime> {
    switch (pid) {
      case 200: return written - 60 * second;
      case 300: return written + 60 * second;
      // Half a second after the write still counts as the writer, 60 seconds after it does not.
      // The table leaves the exact grace between them open.
      case 400: return written + second / 2;
      default: return std::nullopt;
    }
  };
  // Only names of the form key, process id, number and "part" are judged. The rest are not
  // orphaned although their process is unknown here: an empty key, an id of 0, letters in a
  // number, an id too large for pid_t, or a further ending.
  struct Case {
    const char* name;
    bool orphaned;
  } cases[] = {
      {"00ab.100.1.part", true},       {"00ab.200.1.part", false},
      {"00ab.300.7.part", true},       {"00ab.400.1.part", false},
      {"00ab.100.1.mp4", false},       {"00ab.100.part", false},
      {"00ab.x100.1.part", false},     {"00ab.100.x.part", false},
      {"00ab.0.1.part", false},        {".100.1.part", false},
      {"00ab.99999999999.1.part", false}, {"00ab.100.1.part.tmp", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_orphaned_partial(c.name, written, started_at), c.orphaned) << c.name;
  }
}

TEST(SweepConvertedDir, RemovesPartialFilesOfGoneProcessesWhateverTheirAge) {
  TempDir dir;
  // The real time is used because the files written below get the current time. None of them is
  // old, so only the orphan rule can delete one.
  const FileTime now = file_time_now();
  ProcessStartTime started_at = [&](pid_t pid) -> std::optional<FileTime> {
    if (pid == 200) return now - 3600 * 10'000'000ULL;
    return std::nullopt;
  };
  for (const char* name : {"00ab.100.1.part", "00ab.200.1.part", "00ab.mp4"}) {
    write_file(dir.file(name), "x");
  }
  sweep_converted_dir(dir.path(), now, started_at);
  EXPECT_FALSE(exists(dir.file("00ab.100.1.part")));
  EXPECT_TRUE(exists(dir.file("00ab.200.1.part")));
  EXPECT_TRUE(exists(dir.file("00ab.mp4")));
}

TEST(SweepConvertedDir, TellsThisProcessFromAnEarlierOneWithItsId) {
  TempDir dir;
  ScopedEnv local("LOCALAPPDATA", dir.path());
  std::string converted = dir.file("com.tarqel-software.halvenmoor/converted");
  ASSERT_TRUE(open_converted_dir());
  // Both names carry this process's id, so only the time of writing can tell the two files apart.
  std::string ours = partial_file_path(converted, "00ab");
  std::string earlier = partial_file_path(converted, "00cd");
  write_file(ours, "being written");
  write_file(earlier, "left behind");
  // Written a day before this process started: the id was someone else's.
  set_mtime(earlier, file_time_now() - 24 * 3600 * 10'000'000ULL);
  // This id is far above the largest one Linux hands out, so no running process can have it.
  std::string gone = converted + "/00ef.2147483646.1.part";
  write_file(gone, "left behind");

  sweep_converted_cache();
  EXPECT_TRUE(exists(ours));
  EXPECT_FALSE(exists(earlier));
  EXPECT_FALSE(exists(gone));

  auto started = process_start_time(getpid());
  ASSERT_TRUE(started);
  EXPECT_LE(*started, file_time_now());
  EXPECT_FALSE(process_start_time(2147483646));
}

TEST(RunningPartials, TheExitDeletesOnlyThoseOfRunsInProgress) {
  TempDir dir;
  std::string finished_path;
  {
    // The end of this scope takes the path off the list but leaves the file alone. That it still
    // exists at the end shows that discard_running_partials passed it over.
    RunningPartial finished(dir.path(), "00ab");
    finished_path = finished.path();
    write_file(finished_path, "committed elsewhere");
  }
  RunningPartial running(dir.path(), "00cd");
  EXPECT_EQ(running.path().rfind(dir.file("00cd." + std::to_string(getpid()) + "."), 0), 0u);
  write_file(running.path(), "half a video");
  discard_running_partials();
  EXPECT_FALSE(exists(running.path()));
  EXPECT_TRUE(exists(finished_path));  // no longer listed once its run let go
}

TEST(ConvertedFiles, NamesReuseCommitAndDiscard) {
  TempDir dir;
  std::string final_file = final_file_path(dir.path(), "00ab");
  EXPECT_EQ(final_file, dir.file("00ab.mp4"));
  std::string first = partial_file_path(dir.path(), "00ab");
  std::string second = partial_file_path(dir.path(), "00ab");
  EXPECT_NE(first, second);  // two runs of one source never share a partial file
  EXPECT_EQ(first.rfind(dir.file("00ab." + std::to_string(getpid()) + "."), 0), 0u);
  EXPECT_TRUE(first.ends_with(".part"));

  EXPECT_FALSE(find_converted(final_file));
  // The commit renames the partial file, so afterwards the final name exists and the partial one
  // is gone.
  write_file(first, "video");
  auto committed = commit_converted(first, final_file);
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_EQ(*committed, final_file);
  EXPECT_EQ(find_converted(final_file), final_file);
  EXPECT_FALSE(exists(first));

  // A folder under the final name is not reused, and the rename onto it fails.
  std::string blocked = final_file_path(dir.path(), "dir");
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  EXPECT_FALSE(find_converted(blocked));
  write_file(second, "video");
  auto refused = commit_converted(second, blocked);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Is a directory (os error 21)");
  // A failed commit keeps the partial file; deleting it is left to the caller, through
  // discard_partial.
  EXPECT_TRUE(exists(second));

  discard_partial(second);
  EXPECT_FALSE(exists(second));
  discard_partial(second);  // already gone: ignored
}

TEST(OpenConvertedDir, CreatesTheFolderUnderTheLocalAppDir) {
  TempDir root;
  ScopedEnv local("LOCALAPPDATA", root.file("local"));
  auto dir = open_converted_dir();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, root.file("local/com.tarqel-software.halvenmoor/converted"));
  struct stat st {};
  ASSERT_EQ(stat(dir->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // A plain file stands where the folder should be, so nothing can be created below it and the
  // system's error text is returned.
  write_file(root.file("file"), "");
  ScopedEnv blocked("LOCALAPPDATA", root.file("file"));
  auto refused = open_converted_dir();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace hmr::transcode
