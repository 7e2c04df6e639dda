/*
 * Checks how two clipboard formats that carry file lists turn into local paths: a URI list, and a
 * variant whose first line names an operation. The URI cases run as one parameterised test over a
 * table of bodies and expected results. An empty vector and nullopt are different answers there: a
 * list with nothing but comments is a readable, empty list, while a single unusable entry rejects
 * the whole body.
 */
#include "clipboard/file_list.h"

#include <gtest/gtest.h>

namespace hmr::clipboard {
namespace {

using Paths = std::vector<std::string>;

struct ListCase {
  const char* label;
  std::string body;
  std::optional<Paths> expected;
};

class UriListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(UriListTest, ParsesLikeTheOwnerMeantIt) {
  EXPECT_EQ(parse_uri_list(GetParam().body), GetParam().expected);
}

// Labels become part of the test names, so they must be unique and hold just letters, digits and
// underscores. raw_nul passes its length of 23 because a plain literal would end at the NUL and
// leave the valid path /etc/passwd.
INSTANTIATE_TEST_SUITE_P(
    Cases, UriListTest,
    ::testing::Values(
        ListCase{"crlf_order_kept", "file:///b.png\r\nfile:///a.png\r\n",
                 Paths{"/b.png", "/a.png"}},
        ListCase{"bare_lf_and_no_final_break", "file:///a\nfile:///b", Paths{"/a", "/b"}},
        ListCase{"comments_and_blank_lines", "# from a file manager\r\n\r\nfile:///x\r\n#c\r\n",
                 Paths{"/x"}},
        ListCase{"duplicates_and_folders_kept", "file:///d/\r\nfile:///d/\r\n",
                 Paths{"/d/", "/d/"}},
        ListCase{"percent_escapes", "file:///tmp/a%20b%25c.png\r\n", Paths{"/tmp/a b%c.png"}},
        ListCase{"escaped_utf8", "file:///tmp/%C3%BCber%E2%82%AC.png", Paths{"/tmp/über€.png"}},
        ListCase{"raw_utf8", "file:///tmp/日本.png", Paths{"/tmp/日本.png"}},
        ListCase{"localhost_and_short_form", "file://localhost/a\r\nFILE:/b\r\n",
                 Paths{"/a", "/b"}},
        ListCase{"empty_list", "# nothing\r\n", Paths{}},
        ListCase{"web_uri_makes_list_unreadable", "file:///a\r\nhttp://example.com/b.png\r\n",
                 std::nullopt},
        ListCase{"remote_host", "file://server/share/a", std::nullopt},
        ListCase{"bad_escape", "file:///a%2", std::nullopt},
        ListCase{"escaped_nul", "file:///etc/passwd%00.png", std::nullopt},
        ListCase{"raw_nul", std::string("file:///etc/passwd\0.png", 23), std::nullopt},
        ListCase{"relative_form", "file:a.png", std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The extra parentheses around Paths keep the macro from splitting the braced list at its comma.
TEST(GnomeCopiedFiles, SkipsTheOperationLine) {
  EXPECT_EQ(parse_gnome_copied_files("copy\nfile:///a%20b\nfile:///c"), (Paths{"/a b", "/c"}));
  EXPECT_EQ(parse_gnome_copied_files("cut\nfile:///a"), (Paths{"/a"}));
  EXPECT_EQ(parse_gnome_copied_files("copy\nsmb://host/a"), std::nullopt);
}

}  // namespace
}  // namespace hmr::clipboard
