/*
 * Runs write_file_atomically on real files and checks the mode of the result, that symbolic links
 * survive while the file behind them gets the new text, and that folders, pipes and link loops are
 * refused with the system's error text. The fixture gives each test its own folder, so counting
 * its entries also shows whether a temporary file stayed behind.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_env.h"

namespace hmr::base {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

class AtomicFileTest : public ::testing::Test {
 protected:
  mode_t mode_of(const std::string& path) const {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Drops the file type but keeps the set-user-ID, set-group-ID and sticky bits, so a stray
    // special bit would fail a comparison with 0644.
    return st.st_mode & 07777;
  }
  bool is_link(const std::string& path) const {
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and never report a link.
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  size_t entries() const {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      ++count;
    }
    return count;
  }
  TempDir dir;
};

TEST_F(AtomicFileTest, ANewFileGets0644AndAnExistingOneKeepsItsMode) {
  const std::string fresh = dir.file("fresh.json");
  ASSERT_TRUE(write_file_atomically(fresh, "1").ok());
  EXPECT_EQ(mode_of(fresh), 0644u);

  const std::string kept = dir.file("kept.json");
  write_text(kept, "old");
  // With 0444 not even the owner may write, so for an ordinary user this round would fail if the
  // old file were opened for writing.
  for (mode_t mode : {0600u, 0640u, 0444u}) {
    ASSERT_EQ(chmod(kept.c_str(), mode), 0);
    ASSERT_TRUE(write_file_atomically(kept, "new").ok());
    EXPECT_EQ(mode_of(kept), mode);
  }
  EXPECT_EQ(read_text(kept), "new");
  EXPECT_EQ(entries(), 2u);  // no temporary file left
}

TEST_F(AtomicFileTest, LinksStayAndTheirTargetIsReplaced) {
  mkdir(dir.file("real").c_str(), 0700);
  const std::string target = dir.file("real/file.json");
  write_text(target, "old");
  struct Case {
    const char* what;
    std::string link;
    std::string points_to;
  };
  const Case cases[] = {
      {"relative link", dir.file("relative"), "real/file.json"},
      {"absolute link", dir.file("absolute"), target},
      {"link to a link", dir.file("chained"), "relative"},
  };
  // The order of the cases matters: the third link points at "relative", which the first round
  // creates. Each round writes its own label, so it cannot pass on text left by the one before.
  for (const Case& c : cases) {
    ASSERT_EQ(symlink(c.points_to.c_str(), c.link.c_str()), 0) << c.what;
    ASSERT_TRUE(write_file_atomically(c.link, c.what).ok()) << c.what;
    EXPECT_TRUE(is_link(c.link)) << c.what;
    EXPECT_EQ(read_text(target), c.what);
  }

  // A dangling link creates the file it names.
  const std::string dangling = dir.file("dangling");
  ASSERT_EQ(symlink("real/later.json", dangling.c_str()), 0);
  ASSERT_TRUE(write_file_atomically(dangling, "made").ok());
  EXPECT_TRUE(is_link(dangling));
  EXPECT_EQ(read_text(dir.file("real/later.json")), "made");
}

TEST_F(AtomicFileTest, WhatIsNotARegularFileIsNeverReplaced) {
  const std::string folder = dir.file("folder");
  mkdir(folder.c_str(), 0700);
  Status on_folder = write_file_atomically(folder, "x");
  ASSERT_FALSE(on_folder.ok());
  EXPECT_EQ(on_folder.error(), "Is a directory (os error 21)");

  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Status on_fifo = write_file_atomically(fifo, "x");
  ASSERT_FALSE(on_fifo.ok());
  EXPECT_EQ(on_fifo.error(), "Invalid argument (os error 22)");

  const std::string loop = dir.file("loop");
  // The link names itself, so resolving it never ends and the system reports ELOOP, 40 on Linux.
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  Status on_loop = write_file_atomically(loop, "x");
  ASSERT_FALSE(on_loop.ok());
  EXPECT_EQ(on_loop.error(), "Too many levels of symbolic links (os error 40)");

  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(loop.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(entries(), 3u);
}

}  // namespace
}  // namespace hmr::base
