#include "files/folder_listing.h"

#include <gtest/gtest.h>

#include "files/file_commands.h"
#include "files_fixture.h"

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
  folder("photos.png");
  link("alias.jpg", path("img2.png"));
  link("gone.png", path("missing.png"));
  EXPECT_EQ(list_media_files(root_),
            (Strings{path("alias.jpg"), path("IMG1.png"), path("img2.png"), path("img10.png"),
                     path("song.mp3")}));
}

TEST_F(Listing, JoinsWithoutDoubledSeparators) {
  write("a.png");
  EXPECT_EQ(list_media_files(root_ + "/"), (Strings{root_ + "/a.png"}));
  EXPECT_EQ(list_media_files(root_ + "//"), (Strings{root_ + "//a.png"}));
  EXPECT_EQ(expand_media_paths({root_ + "/"}), (Strings{root_ + "/a.png"}));
}

TEST_F(Listing, UnreadableFoldersGiveNothing) {
  EXPECT_TRUE(list_media_files(path("missing")).empty());
  EXPECT_TRUE(list_media_files(write("file.png")).empty());
  EXPECT_TRUE(list_media_files("").empty());
}

TEST_F(Listing, NamesThatAreNotUtf8AreShownLossily) {
  write("bad\xFFname.png");
  EXPECT_EQ(list_media_files(root_), (Strings{path("bad\xEF\xBF\xBDname.png")}));
}

TEST(ParentPath, Rules) {
  struct Case {
    std::string path;
    bool has_parent;
    std::string parent;
  };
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
  EXPECT_TRUE(list_sibling_media("/").empty());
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
  EXPECT_EQ(expand_media_paths({f, f + "/2.png", loose, path("notes.txt"), path("missing.png"),
                                loose}),
            (Strings{f + "/2.png", f + "/10.png", f + "/2.png", loose, loose}));
  EXPECT_TRUE(expand_media_paths({}).empty());
}

TEST_F(Listing, CommandsReadTheirArgument) {
  write("a.png");
  host::CommandCall call;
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

  host::CommandCall folder_call;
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
