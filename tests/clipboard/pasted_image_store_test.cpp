/*
 * Tests save_pasted_image against real folders, links and clocks: how files are named and
 * numbered, which folder is used, what is cleaned up and what a failed write leaves. The fixture
 * points the store at a temporary folder and fixes its clock and user id, and save() passes that
 * setup to the store. Tests arrange the folder first, often back-dating entries with age(),
 * because clean-up is not called directly but happens as part of a save.
 */
#include "clipboard/pasted_image_store.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "clipboard_test_support.h"

namespace hmr::clipboard {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

constexpr std::int64_t kWeek = kPastedImageMaxAgeSeconds;

class PastedImageStoreTest : public ::testing::Test {
 protected:
  // dir_ is declared before setup_ and so exists by the time its path is copied into the setup
  // here.
  PastedImageStoreTest() {
    setup_.temp_dir = dir_.path();
    // The real clock, so files written by the test itself count as new; the
    // half second makes the nanosecond arithmetic of `age` meaningful.
    clock_gettime(CLOCK_REALTIME, &setup_.now);
    setup_.now.tv_nsec = 500'000'000;
    setup_.owner_uid = geteuid();
  }

  std::string folder() const { return dir_.path() + "/Tarqel Halvenmoor"; }

  // Checks that `path` lies in a private folder of ours beside the usual one,
  // named "Tarqel Halvenmoor-<uid>-" and six characters nobody can guess.
  void expect_in_fallback_folder(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    EXPECT_EQ(parent.parent_path(), fs::path(dir_.path())) << path;
    const std::string prefix = "Tarqel Halvenmoor-" + std::to_string(geteuid()) + "-";
    const std::string name = parent.filename().string();
    // rfind with position 0 can match only at the start, so this is a "starts with" test. For user
    // id 1000 the prefix has 23 characters and the whole name must have 29.
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_EQ(name.size(), prefix.size() + 6) << name;
    struct stat st {};
    // lstat, so that a link leading to a suitable folder would fail the S_ISDIR check below.
    ASSERT_EQ(lstat(parent.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
  }
  std::string in_folder(const std::string& name) const { return folder() + "/" + name; }

  Result<std::string> save(std::string_view name, std::string_view bytes = "png") {
    return save_pasted_image(setup_, name, bytes);
  }

  // Sets the entry's own last-write time to `seconds_before` (plus
  // `nanoseconds_before`) before the store's clock.
  void age(const std::string& path, std::int64_t seconds_before, long nanoseconds_before = 0) {
    timespec when = setup_.now;
    when.tv_sec -= seconds_before;
    when.tv_nsec -= nanoseconds_before;
    // utimensat takes nanoseconds from 0 to 999,999,999, so a negative rest borrows a second. With
    // the clock at half a second, going back 1 ns gives 499,999,999 and borrows nothing; going
    // back 600,000,000 gives -100,000,000, which becomes 900,000,000 of the second before.
    if (when.tv_nsec < 0) {
      when.tv_nsec += 1'000'000'000;
      when.tv_sec -= 1;
    }
    // The first entry is the access time and the second the last-write time. AT_SYMLINK_NOFOLLOW
    // dates a link itself instead of its target.
    timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }

  TempDir dir_;
  PastedImageStoreSetup setup_;
};

// Each replaced character becomes one dash, so the nine in the second case give nine dashes. Dots,
// spaces, tabs and non-ASCII text pass unchanged; ".." may stay because without separators it is
// no longer a path step.
TEST(PastedImageStem, MapsSeparatorsAndNulOnly) {
  struct Case {
    std::string name;
    std::string stem;
  };
  const Case cases[] = {
      {"a/b:c*d", "a-b-c-d"},
      {"\\/:*?\"<>|", "---------"},
      {std::string("a\0b", 3), "a-b"},
      {"Zwischenablage 2026-03-02 06.05.09", "Zwischenablage 2026-03-02 06.05.09"},
      {" . ..Ünïcödé 剪贴板\t", " . ..Ünïcödé 剪贴板\t"},
      {"..\\..\\etc", "..-..-etc"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pasted_image_stem(c.name), c.stem) << c.name;
  // The first picture carries no number; counting shows from 2 on. An empty stem is allowed and
  // leaves just the extension.
  EXPECT_EQ(pasted_image_file_name("x", 1), "x.png");
  EXPECT_EQ(pasted_image_file_name("x", 2), "x (2).png");
  EXPECT_EQ(pasted_image_file_name("", 1), ".png");
}

TEST_F(PastedImageStoreTest, NumbersFurtherPicturesOfTheSameName) {
  const std::string name = "Clipboard 2026-03-02 06.05.09";
  std::vector<std::string> paths;
  for (const char* bytes : {"first", "second", "third"}) {
    Result<std::string> path = save(name, bytes);
    ASSERT_TRUE(path) << path.error();
    paths.push_back(*path);
  }
  EXPECT_THAT(paths, ::testing::ElementsAre(in_folder(name + ".png"), in_folder(name + " (2).png"),
                                            in_folder(name + " (3).png")));
  // The first file must still hold its own bytes, which shows that later saves did not overwrite
  // it.
  EXPECT_EQ(read_text(paths[0]), "first");
  EXPECT_EQ(read_text(paths[2]), "third");
}

TEST_F(PastedImageStoreTest, NamesCanNeverLeaveTheFolder) {
  // The first two names both map to "..-..-escape", so the second of them is saved with " (2)".
  // "/etc/escape" becomes "-etc-escape.png" and the empty name ".png".
  for (const char* name : {"../../escape", "..\\..\\escape", "/etc/escape", ""}) {
    Result<std::string> path = save(name);
    ASSERT_TRUE(path) << name;
    EXPECT_EQ(fs::path(*path).parent_path(), fs::path(folder())) << name;
  }
  EXPECT_TRUE(fs::exists(in_folder(".png")));
  EXPECT_FALSE(fs::exists(dir_.file("escape.png")));
}

TEST_F(PastedImageStoreTest, CreatesMissingParentsAndAPrivateFolder) {
  setup_.temp_dir = dir_.file("a/b/c");
  Result<std::string> path = save("x");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, dir_.file("a/b/c/Tarqel Halvenmoor/x.png"));
  struct stat st {};
  ASSERT_EQ(stat(dir_.file("a/b/c/Tarqel Halvenmoor").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PastedImageStoreTest, OwnFolderOpenToOthersIsClosed) {
  fs::create_directory(folder());
  // Set with chmod because the umask may trim the mode a new folder gets. The folder is our own,
  // so the store tightens it and goes on using it instead of turning to a fallback folder.
  chmod(folder().c_str(), 0777);
  ASSERT_TRUE(save("x"));
  struct stat st {};
  ASSERT_EQ(stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PastedImageStoreTest, FolderThatCannotBeCreatedFailsWithoutWriting) {
  write_text(dir_.file("file"), "");
  // A regular file stands where the parent folder should be, so nothing can be created below it
  // and the save reports ENOTDIR.
  setup_.temp_dir = dir_.file("file");
  Result<std::string> path = save("x");
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "Not a directory (os error 20)");
}

TEST_F(PastedImageStoreTest, CleanUpRemovesOnlyWhatIsStrictlyOlderThanSevenDays) {
  fs::create_directory(folder());
  const std::string keep_exact = in_folder("exactly 7 days.png");
  const std::string drop_ns = in_folder("7 days and 1 ns.png");
  const std::string drop_s = in_folder("7 days and 1 s.png");
  const std::string keep_future = in_folder("future.png");
  const std::string keep_dir = in_folder("old folder");
  for (const std::string& file : {keep_exact, drop_ns, drop_s, keep_future}) write_text(file, "");
  fs::create_directory(keep_dir);
  // The limit itself is still kept: an age of exactly kWeek stays, while one nanosecond more is
  // removed. All ages count from the clock in setup_, not from the time the test runs.
  age(keep_exact, kWeek);
  age(drop_ns, kWeek, 1);
  age(drop_s, kWeek + 1);
  // A negative age puts the time one hour after the store's clock.
  age(keep_future, -3600);
  // Four weeks is far past the limit, so the folder can survive only because it is not a file.
  age(keep_dir, kWeek * 4);

  ASSERT_TRUE(save("new"));
  EXPECT_TRUE(fs::exists(keep_exact));
  EXPECT_FALSE(fs::exists(drop_ns));
  EXPECT_FALSE(fs::exists(drop_s));
  EXPECT_TRUE(fs::exists(keep_future));
  EXPECT_TRUE(fs::is_directory(keep_dir));
}

TEST_F(PastedImageStoreTest, AnOldFileOfTheSameNameIsRemovedAndItsNameReused) {
  ASSERT_TRUE(save("x", "old"));
  age(in_folder("x.png"), kWeek + 1);
  // Clean-up has to come before the choice of a name; otherwise the old file would still hold
  // "x.png" and the answer would be "x (2).png".
  Result<std::string> path = save("x", "new");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, in_folder("x.png"));
  EXPECT_EQ(read_text(*path), "new");
}

TEST_F(PastedImageStoreTest, OldLinksGoButTheirTargetsStay) {
  fs::create_directory(folder());
  write_text(dir_.file("target.png"), "keep me");
  fs::create_symlink(dir_.file("target.png"), in_folder("link.png"));
  age(in_folder("link.png"), kWeek + 1);  // the link's own time, not the target's
  ASSERT_TRUE(save("x"));
  // is_symlink looks at the entry itself. exists would follow the link and could not tell a
  // removed link from a dangling one.
  EXPECT_FALSE(fs::is_symlink(in_folder("link.png")));
  EXPECT_EQ(read_text(dir_.file("target.png")), "keep me");
}

TEST_F(PastedImageStoreTest, LinkAtTheCandidateNameIsNeverWrittenThrough) {
  fs::create_directory(folder());
  const std::string victim = dir_.file("victim");
  fs::create_symlink(victim, in_folder("x.png"));  // dangling: stat would call it free
  write_text(dir_.file("existing"), "precious");
  fs::create_symlink(dir_.file("existing"), in_folder("x (2).png"));

  // One dangling and one live link hold the first two names, so the first free one is number 3.
  Result<std::string> path = save("x", "pasted");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, in_folder("x (3).png"));
  EXPECT_FALSE(fs::exists(victim));
  EXPECT_EQ(read_text(dir_.file("existing")), "precious");
}

TEST_F(PastedImageStoreTest, LinkedFolderIsNotUsed) {
  fs::create_directory(dir_.file("elsewhere"));
  fs::create_directory_symlink(dir_.file("elsewhere"), folder());
  Result<std::string> path = save("x");
  ASSERT_TRUE(path) << path.error();
  expect_in_fallback_folder(*path);
  EXPECT_TRUE(fs::is_empty(dir_.file("elsewhere")));
}

TEST_F(PastedImageStoreTest, FileAtTheFolderNameIsNotUsed) {
  write_text(folder(), "not a folder");
  Result<std::string> path = save("x");
  ASSERT_TRUE(path) << path.error();
  expect_in_fallback_folder(*path);
  EXPECT_EQ(read_text(folder()), "not a folder");
}

TEST_F(PastedImageStoreTest, AnotherUsersFolderIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  fs::create_directory(folder());
  ASSERT_EQ(chown(folder().c_str(), 65534, 65534), 0);
  // An open mode alone does not rule a folder out, as OwnFolderOpenToOthersIsClosed shows, so here
  // the owner makes the difference.
  chmod(folder().c_str(), 0777);
  Result<std::string> path = save("x");
  ASSERT_TRUE(path) << path.error();
  expect_in_fallback_folder(*path);
  EXPECT_TRUE(fs::is_empty(folder()));
}

// Another user who plants every name one could guess (the usual one, and
// that name with our user id) cannot keep us from pasting; the run keeps to
// the one private folder it made.
TEST_F(PastedImageStoreTest, NamesPlantedBySomeoneElseLeadToOnePrivateFolder) {
  const std::string guessed = dir_.path() + "/Tarqel Halvenmoor-" + std::to_string(geteuid());
  write_text(folder(), "");
  fs::create_directory(dir_.file("elsewhere"));
  fs::create_directory_symlink(dir_.file("elsewhere"), guessed);
  Result<std::string> first = save("x", "first");
  ASSERT_TRUE(first) << first.error();
  expect_in_fallback_folder(*first);
  Result<std::string> second = save("x", "second");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(fs::path(*second).parent_path(), fs::path(*first).parent_path());
  // The number 2 shows that the second save found the first picture; a new folder would have given
  // "x.png" again.
  EXPECT_EQ(fs::path(*second).filename(), "x (2).png");
  EXPECT_EQ(read_text(*first), "first");
  EXPECT_TRUE(fs::is_empty(dir_.file("elsewhere")));
}

TEST_F(PastedImageStoreTest, FailedWriteLeavesNoFile) {
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
  // write fail with EFBIG, which the store can report.
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit small = old_limit;
  // Only the soft limit is lowered, so it can be raised again without privileges. The 64 bytes do
  // not fit into 8, so the write fails after the file has been created.
  small.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &small);
  Result<std::string> path = save("big", std::string(64, 'x'));
  // The limit and the signal action apply to the whole process, so both are restored before any
  // assertion can leave the test.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "File too large (os error 27)");
  EXPECT_FALSE(fs::exists(in_folder("big.png")));
}

TEST_F(PastedImageStoreTest, ConcurrentSavesOfOneNameGetTheirOwnFiles) {
  constexpr int kSavers = 8;
  std::vector<Result<std::string>> results(kSavers, Error{""});
  std::vector<std::thread> savers;
  for (int i = 0; i < kSavers; ++i) {
    // Each thread writes only its own element of a vector that no longer grows, so no lock is
    // needed. i is captured by value because the loop goes on changing it.
    savers.emplace_back([&, i] { results[i] = save("same", "picture " + std::to_string(i)); });
  }
  for (std::thread& saver : savers) saver.join();
  std::set<std::string> paths;
  for (int i = 0; i < kSavers; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error();
    EXPECT_EQ(read_text(*results[i]), "picture " + std::to_string(i));
    paths.insert(*results[i]);
  }
  // The set drops duplicates, so it reaches eight only if no two savers were given the same path.
  EXPECT_EQ(paths.size(), static_cast<size_t>(kSavers));
}

}  // namespace
}  // namespace hmr::clipboard
