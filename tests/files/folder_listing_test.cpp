#include "files/folder_listing.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/paths.h"
#include "files/file_commands.h"
#include "files_fixture.h"
#include "natural_order_reference.h"

namespace hmr::files {
namespace {

using Listing = testing::TempFolder;
using Strings = std::vector<std::string>;

TEST_F(Listing, SupportedRegularFilesInNaturalOrder) {
  write("img10.png");
  write("img2.png");
  write("IMG1.png");
  write("notes.txt");
  write("song.mp3");
  // A media extension is not enough: this folder is left out, and so is the dangling link below.
  // The link to a real file is listed under its own name.
  folder("photos.png");
  link("alias.jpg", path("img2.png"));
  link("gone.png", path("missing.png"));
  // Letter case is ignored, so alias comes before IMG1, and digit runs compare as numbers, so 2
  // comes before 10.
  EXPECT_EQ(list_media_files(root_),
            (Strings{path("alias.jpg"), path("IMG1.png"), path("img2.png"), path("img10.png"),
                     path("song.mp3")}));
}

TEST_F(Listing, OnlyWhatIsOrLeadsToARegularFile) {
  write("file.png");
  folder("photos.png");
  link("folder link.png", path("photos.png"));
  link("chain.jpg", path("alias.jpg"));
  link("alias.jpg", path("file.png"));
  link("loop.png", path("loop.png"));
  ASSERT_EQ(mkfifo(path("pipe.png").c_str(), 0600), 0);  // listed without being opened: no hang
  EXPECT_EQ(list_media_files(root_),
            (Strings{path("alias.jpg"), path("chain.jpg"), path("file.png")}));
}

// The listing compares names only; the old way compared whole paths. The
// folder's name ends in a number and a capital sigma, the names start with
// digits and sigmas, and names that compare equal keep the folder's order.
TEST_F(Listing, OrderOfWholePathsKept) {
  const std::string f = folder("\xCE\x91\xCE\xA3 12") + "/";
  for (const char* name :
       {"\xCE\xA3" "1.png", "\xCF\x83" "01.png", "\xCF\x82" "1.png", "\xCE\x91\xCE\xA3.png",
        "IMG_0010.JPG", "img_10.jpg", "IMG_9.jpg", "\xC4\xB0.gif", "i\xCC\x87.gif", "i.gif",
        "\xC3\x84PFEL 2.png", "\xC3\xA4pfel 02.png", "x007.png", "x7.png", "7.png", "07.png",
        "12.png", "a.png.png", "\xFF" "7.png", "\xEF\xBF\xBD" "7.png", "Zebra.png", "notes.txt"}) {
    write(f.substr(root_.size() + 1) + name);
  }
  // The folder's own order decides between equal names, so take it from there.
  Strings in_folder_order;
  DIR* dir = opendir(f.c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "notes.txt") {
      in_folder_order.push_back(base::lossy_utf8(f + name));
    }
  }
  closedir(dir);
  const Strings listed = list_media_files(f);
  EXPECT_EQ(listed.size(), 21u);
  EXPECT_EQ(listed, reference::sorted_naturally(in_folder_order));
  EXPECT_EQ(list_media_files(f.substr(0, f.size() - 1)), listed);  // the "/" added gives the same
}

// A folder that can be read but not searched names its files, but their
// metadata cannot be read, so none is listed.
TEST_F(Listing, FolderWithoutSearchPermissionListsNothing) {
  const std::string open_folder = folder("open");
  const std::string closed = folder("closed");
  write("open/a.png");
  write("closed/a.png");
  ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
  ASSERT_EQ(chmod(open_folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(closed.c_str(), 0744), 0);
  // As someone else than the owner (and than root, whom no mode stops).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    const bool can_read = opendir(closed.c_str()) != nullptr;
    _exit(static_cast<int>(list_media_files(open_folder).size() * 10 +
                           list_media_files(closed).size()) + (can_read ? 0 : 50));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 10);  // one file in the open folder, none in the closed one
}

TEST_F(Listing, JoinsWithoutDoubledSeparators) {
  write("a.png");
  // A separator is added only when the folder does not end in one; the next line shows that two
  // given slashes are both kept, not reduced.
  EXPECT_EQ(list_media_files(root_ + "/"), (Strings{root_ + "/a.png"}));
  EXPECT_EQ(list_media_files(root_ + "//"), (Strings{root_ + "//a.png"}));
  EXPECT_EQ(expand_media_paths({root_ + "/"}), (Strings{root_ + "/a.png"}));
}

TEST_F(Listing, UnreadableFoldersGiveNothing) {
  EXPECT_TRUE(list_media_files(path("missing")).empty());
  // write returns the path of a regular file, which cannot be listed as a folder.
  EXPECT_TRUE(list_media_files(write("file.png")).empty());
  EXPECT_TRUE(list_media_files("").empty());
}

TEST_F(Listing, NamesThatAreNotUtf8AreShownLossily) {
  write("bad\xFFname.png");
  // The invalid byte FF is replaced by U+FFFD, so the returned text differs from the name on disk.
  EXPECT_EQ(list_media_files(root_), (Strings{path("bad\xEF\xBF\xBDname.png")}));
}

TEST(ParentPath, Rules) {
  struct Case {
    std::string path;
    bool has_parent;
    std::string parent;
  };
  // A bare name has a parent that is the empty path, which differs from "/" and "" having none;
  // has_parent tells the two apart. Trailing slashes, a final dot and doubled separators do not
  // count as components.
  for (const Case& c : std::vector<Case>{{"/x.png", true, "/"},
                                         {"/a/b/x.png", true, "/a/b"},
                                         {"/a/b/", true, "/a"},
                                         {"/a/b/.", true, "/a"},
                                         {"/a//b", true, "/a"},
                                         {"x.png", true, ""},
                                         {"/", false, ""},
                                         {"", false, ""}}) {
    ParentPath parent = parent_path(c.path);
    EXPECT_EQ(parent.has_parent, c.has_parent) << c.path;
    EXPECT_EQ(parent.path, c.parent) << c.path;
  }
}

TEST_F(Listing, SiblingsOfAFile) {
  write("b.png");
  write("a.gif");
  EXPECT_EQ(list_sibling_media(path("b.png")), (Strings{path("a.gif"), path("b.png")}));
  // The file need not exist: its folder is listed.
  EXPECT_EQ(list_sibling_media(path("gone.png")), (Strings{path("a.gif"), path("b.png")}));
  EXPECT_TRUE(list_sibling_media(path("missing/x.png")).empty());
  // The root has no parent, so there is nothing to list.
  EXPECT_TRUE(list_sibling_media("/").empty());
  // Compared with a direct listing because the content of the root folder depends on the machine.
  EXPECT_EQ(list_sibling_media("/x.png"), list_media_files("/"));
}

TEST_F(Listing, ExpandKeepsOrderAndDuplicates) {
  std::string f = folder("F");
  write("F/2.png");
  write("F/10.png");
  write("F/sub.txt");
  folder("F/inner");
  write("F/inner/deep.png");
  std::string loose = write("loose.JPG");
  write("notes.txt");
  // The folder is replaced in place by its own media, 2 before 10, without entering inner. Naming
  // 2.png again repeats it, and loose.JPG appears twice; the text file and the missing path vanish
  // silently.
  EXPECT_EQ(expand_media_paths({f, f + "/2.png", loose, path("notes.txt"), path("missing.png"),
                                loose}),
            (Strings{f + "/2.png", f + "/10.png", f + "/2.png", loose, loose}));
  EXPECT_TRUE(expand_media_paths({}).empty());
}

TEST_F(Listing, CommandsReadTheirArgument) {
  write("a.png");
  commands::CommandCall call;
  call.name = "expand_paths";
  call.args = json{{"paths", json::array({root_})}};
  auto expanded = expand_paths_command(call);
  ASSERT_TRUE(expanded) << expanded.error();
  EXPECT_EQ(*expanded, ordered_json::array({path("a.png")}));

  call.args = json::object();
  EXPECT_EQ(expand_paths_command(call).error(), "command expand_paths missing required key paths");
  call.args = json{{"paths", json::array({1})}};
  EXPECT_EQ(expand_paths_command(call).error(),
            "invalid args `paths` for command `expand_paths`: invalid type: integer `1`, "
            "expected a string");

  commands::CommandCall folder_call;
  folder_call.name = "folder_images";
  folder_call.args = json{{"path", path("a.png")}};
  auto siblings = folder_images_command(folder_call);
  ASSERT_TRUE(siblings);
  EXPECT_EQ(*siblings, ordered_json::array({path("a.png")}));
  folder_call.args = json{{"path", json::array()}};
  EXPECT_FALSE(folder_images_command(folder_call));
}

}  // namespace
}  // namespace hmr::files
