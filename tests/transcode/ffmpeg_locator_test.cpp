/*
 * Checks how find_ffmpeg picks a program: a copy installed under the per-user folder comes first,
 * then the PATH folders in their order. The fixture points LOCALAPPDATA into a temporary folder,
 * and each test lays out its files and sets PATH before it calls. Results are compared as full
 * paths, with std::nullopt for nothing found.
 */
#include "transcode/ffmpeg_locator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "identity.h"
#include "test_env.h"

namespace hmr::transcode {
namespace {

using hmr::testing::ScopedEnv;
using hmr::testing::TempDir;

void make_program(const std::string& path, mode_t mode = 0755) {
  hmr::testing::write_text(path, "#!/bin/sh\n");
  chmod(path.c_str(), mode);
}

class FfmpegLocatorTest : public ::testing::Test {
 protected:
  TempDir root;
  // Must stay declared after root, since members are initialised in declaration order and this
  // value is built from root.
  ScopedEnv local{"LOCALAPPDATA", root.file("local")};
  std::string installed() const {
    return root.file("local") + "/" + APP_IDENTIFIER + "/ffmpeg/ffmpeg";
  }
  void install() {
    // mkdir makes one level at a time, so parents come first.
    mkdir(root.file("local").c_str(), 0700);
    mkdir((root.file("local") + "/" + APP_IDENTIFIER).c_str(), 0700);
    mkdir((root.file("local") + "/" + APP_IDENTIFIER + "/ffmpeg").c_str(), 0700);
    make_program(installed());
  }
};

TEST_F(FfmpegLocatorTest, SearchesPathEntriesInOrder) {
  mkdir(root.file("a").c_str(), 0700);
  mkdir(root.file("b").c_str(), 0700);
  mkdir(root.file("c").c_str(), 0700);
  mkdir(root.file("a/ffmpeg").c_str(), 0700);            // a folder does not count
  make_program(root.file("b/ffmpeg"), 0644);              // nor a file we cannot run
  make_program(root.file("c/ffmpeg"));
  ScopedEnv path{"PATH", root.file("a") + ":" + root.file("b") + ":" + root.file("c")};
  EXPECT_EQ(find_ffmpeg(), root.file("c/ffmpeg"));
  // Overrides the value set above; now only the folder entry is left to find.
  ScopedEnv none{"PATH", root.file("a")};
  EXPECT_EQ(find_ffmpeg(), std::nullopt);
  ScopedEnv unset{"PATH", std::nullopt};
  EXPECT_EQ(find_ffmpeg(), std::nullopt);
}

TEST_F(FfmpegLocatorTest, InstalledCopyWinsAndIsSeenWithoutRestart) {
  mkdir(root.file("c").c_str(), 0700);
  make_program(root.file("c/ffmpeg"));
  ScopedEnv path{"PATH", root.file("c")};
  EXPECT_EQ(find_ffmpeg(), root.file("c/ffmpeg"));
  install();
  EXPECT_EQ(find_ffmpeg(), installed());
}

TEST_F(FfmpegLocatorTest, LinksAreFollowedAndBrokenOnesSkipped) {
  mkdir(root.file("d").c_str(), 0700);
  make_program(root.file("real"));
  symlink(root.file("real").c_str(), root.file("d/ffmpeg").c_str());
  ScopedEnv path{"PATH", root.file("d")};
  EXPECT_EQ(find_ffmpeg(), root.file("d/ffmpeg"));
  // The link itself remains in d, so this shows that its target is what gets checked.
  unlink(root.file("real").c_str());
  EXPECT_EQ(find_ffmpeg(), std::nullopt);
}

TEST_F(FfmpegLocatorTest, RelativeAndEmptyEntriesAreNeverSearched) {
  // A program planted in the current folder must not be picked up.
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(root.path().c_str()), 0);
  make_program(root.file("ffmpeg"));
  for (const char* value : {"", ":", ".", "./"}) {
    ScopedEnv path{"PATH", value};
    EXPECT_EQ(find_ffmpeg(), std::nullopt) << "PATH=" << value;
  }
  // The working folder belongs to the whole process, so later tests would otherwise start in the
  // temporary one.
  ASSERT_EQ(chdir(old_cwd), 0);
}

}  // namespace
}  // namespace hmr::transcode
