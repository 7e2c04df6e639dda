/*
 * Checks how a request's query and path are read. The two number parsers share one case type and
 * one loop shape: each looks for the first component with its own key and clamps the value into
 * its own range. The component test compares whole pieces between ampersands. The path decoder
 * drops leading slashes first, then undoes percent escapes, then replaces invalid UTF-8.
 */
#include "media/media_url.h"

#include <gtest/gtest.h>

namespace hmr::media {
namespace {

// Shared by both number parsers; in the box test, width holds the expected box. A missing query
// and an empty one are separate inputs, hence the optional string.
struct WidthCase {
  std::optional<std::string> query;
  std::optional<std::uint32_t> width;
};

TEST(ParseThumbWidth, FirstWidthComponentDecidesAndIsClamped) {
  // Numbers below 16 rise to 16 and those above 1024 fall to 1024, but only if they fit in 32
  // bits: 4294967295 gives 1024, 4294967296 gives nothing. A malformed first w is not skipped in
  // favour of a later good one.
  const std::vector<WidthCase> cases = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"m=1-2", std::nullopt},
      {"m=1-2&w=256", 256},
      {"w=0", 16},
      {"w=+0", 16},
      {"w=16", 16},
      {"w=17", 17},
      {"w=1024", 1024},
      {"w=99999", 1024},
      {"w=4294967295", 1024},
      {"w=4294967296", std::nullopt},
      {"w=64&w=512", 64},
      {"w=x&w=512", std::nullopt},
      {"w=", std::nullopt},
      {"w=-5", std::nullopt},
      {"w=+", std::nullopt},
      {"w=++5", std::nullopt},
      {"w=5 ", std::nullopt},
      {"w=abc", std::nullopt},
      {"cover&w=128", 128},
      {"xw=64", std::nullopt},
      {"W=64", std::nullopt},
  };
  for (const WidthCase& c : cases) {
    // The view points into the case's own string, which outlives the call.
    const std::optional<std::string_view> query =
        c.query ? std::optional<std::string_view>(*c.query) : std::nullopt;
    EXPECT_EQ(parse_thumb_width(query), c.width) << (c.query ? *c.query : "<none>");
  }
}

TEST(ParseScreenBox, FirstBoxComponentDecidesAndIsClampedApartFromTheWidth) {
  // Same rules as for w, with the key s and an upper end of 8192: 8193 gives 8192.
  const std::vector<WidthCase> cases = {
      {std::nullopt, std::nullopt},
      {"m=1-2&w=256", std::nullopt},
      {"m=1-2&s=1920", 1920},
      {"s=0", 16},
      {"s=+15", 16},
      {"s=1025", 1025},
      {"s=8192", 8192},
      {"s=8193", 8192},
      {"s=4294967295", 8192},
      {"s=4294967296", std::nullopt},
      {"s=1280&s=64", 1280},
      {"s=x&s=1280", std::nullopt},
      {"s=", std::nullopt},
      {"s=-1", std::nullopt},
      {"s=1e3", std::nullopt},
      {"w=64&s=2048", 2048},
      {"ss=64", std::nullopt},
      {"S=64", std::nullopt},
  };
  for (const WidthCase& c : cases) {
    const std::optional<std::string_view> query =
        c.query ? std::optional<std::string_view>(*c.query) : std::nullopt;
    EXPECT_EQ(parse_screen_box(query), c.width) << (c.query ? *c.query : "<none>");
  }
  // The thumbnail's own clamp is untouched by a box beside it.
  EXPECT_EQ(parse_thumb_width("s=4096&w=4096"), 1024u);
}

TEST(HasQueryComponent, OnlyWholeComponentsCount) {
  EXPECT_TRUE(has_query_component("m=1-2&cover", "cover"));
  EXPECT_TRUE(has_query_component("cover", "cover"));
  EXPECT_FALSE(has_query_component("covers", "cover"));
  EXPECT_FALSE(has_query_component("cover=1", "cover"));
  EXPECT_FALSE(has_query_component("m=cover", "cover"));
  EXPECT_FALSE(has_query_component(std::nullopt, "cover"));
  // Splitting a&& leaves a and two empty components, so the empty name is found.
  EXPECT_TRUE(has_query_component("a&&", ""));
}

struct DecodeCase {
  std::string request_path;
  std::string file_path;
};

TEST(DecodeMediaPath, LeadingSlashesGoThenPercentDecodingAndLossyUtf8) {
  // Slashes are stripped before decoding, so escaped ones survive: /%2f%2F gives two slashes.
  // Incomplete or non-hex escapes stay as written, and a plus sign is not a blank. The expected
  // strings with a zero byte carry their length, 11 + 1 + 4 = 16 for the first, since a plain
  // literal would end at that byte.
  const std::vector<DecodeCase> cases = {
      {"/%2Fhome%2Fa%20b.png", "/home/a b.png"},
      {"//%2Fhome%2Fa%20b.png", "/home/a b.png"},
      {"///x.png", "x.png"},
      {"/", ""},
      {"", ""},
      {"/%2f%2F", "//"},
      {"/a%zz.png", "a%zz.png"},
      {"/a%4", "a%4"},
      {"/a%", "a%"},
      {"/a+b.png", "a+b.png"},
      {"/%C3%A4.png", "\xC3\xA4.png"},
      {"/%FF.png", "\xEF\xBF\xBD.png"},
      {"/%2Fhome/x%25y.png", "/home/x%y.png"},
      {"/%2Fetc%2Fpasswd%00.png", std::string("/etc/passwd\0.png", 16)},
      {"/%FF%00%FF", std::string("\xEF\xBF\xBD\0\xEF\xBF\xBD", 7)},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode_media_path(c.request_path), c.file_path) << c.request_path;
  }
}

}  // namespace
}  // namespace hmr::media
