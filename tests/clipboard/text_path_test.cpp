/*
 * Checks how clipboard text is reduced to a single path candidate. White space is trimmed first,
 * then quotes, and the result is returned without a look at the disk. An empty string stands for
 * text that names no path.
 */
#include "clipboard/text_path.h"

#include <gtest/gtest.h>

namespace hmr::clipboard {
namespace {

struct TrimCase {
  const char* label;
  std::string text;
  std::string candidate;  // "" when the text names no path
};

class TextPathTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TextPathTest, TrimsWhiteSpaceThenQuotes) {
  EXPECT_EQ(path_candidate_from_text(GetParam().text), GetParam().candidate);
}

// The order shows in blanks_inside_quotes_stay: the outer blanks go, then the quotes, and the
// blanks that were inside remain. Quotes need not balance: three before and two after /x all go. A
// line feed counts as a second line only if it survives trimming. cut_at_nul passes its length of
// 5 so that the NUL and the text after it reach the function.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextPathTest,
    ::testing::Values(TrimCase{"plain", "/tmp/x.png", "/tmp/x.png"},
                      TrimCase{"quoted_with_blanks_outside", "  \"/tmp/x.png\"  ", "/tmp/x.png"},
                      TrimCase{"blanks_inside_quotes_stay", "  \"  /tmp/x.png \"  ",
                               "  /tmp/x.png "},
                      TrimCase{"line_end_trimmed", "\"/tmp/x.png\"\r\n", "/tmp/x.png"},
                      TrimCase{"two_lines", "/tmp/a.png\n/tmp/b.png", ""},
                      TrimCase{"two_lines_crlf", "/tmp/a.png\r\n/tmp/b.png", ""},
                      TrimCase{"lone_carriage_return_inside", "/tmp/a\rb", "/tmp/a\rb"},
                      TrimCase{"only_quotes", "\"\"\"\"", ""},
                      TrimCase{"only_quotes_and_space", " \t\"\" \n", ""},
                      TrimCase{"many_quotes", "\"\"\"/x\"\"", "/x"},
                      TrimCase{"quote_inside_kept", "/a\"b", "/a\"b"},
                      TrimCase{"nbsp_and_ideographic_space", "\u00A0/x\u3000", "/x"},
                      TrimCase{"line_and_paragraph_separators", "\u2028/x\u2029\u0085", "/x"},
                      TrimCase{"zero_width_space_is_not_white", "\u200B/x", "\u200B/x"},
                      TrimCase{"cut_at_nul", std::string("/x\0/y", 5), "/x"},
                      TrimCase{"relative", " docs/a.png ", "docs/a.png"}, TrimCase{"empty", "", ""},
                      TrimCase{"malformed_utf8_kept", "\xC3/x\xE2\x82", "\xC3/x\xE2\x82"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
}  // namespace hmr::clipboard
