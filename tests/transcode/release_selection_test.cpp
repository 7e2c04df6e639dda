/*
 * Covers the choice of an FFmpeg archive from a JSON release feed. Versions are compared as lists
 * of numbers, asset names are filtered to one kind of Linux build, and choose_release_archive
 * returns the address and file name with either a digest or the address of a checksum list. The
 * asset and feed helpers build the JSON bodies. A body that yields no archive must lead to the
 * addresses in the config.
 */
#include "transcode/release_selection.h"

#include <gtest/gtest.h>

namespace hmr::transcode {
namespace {

// The .test addresses only need to differ from those in the feeds, so that a result shows which
// source it came from.
InstallConfig test_config() {
  InstallConfig config;
  config.release_feed_url = "https://feed.test/latest";
  config.fallback_archive_url = "https://dl.test/latest/ffmpeg-master-latest-linux64-lgpl.tar.xz";
  config.fallback_checksums_url = "https://dl.test/latest/checksums.sha256";
  return config;
}

TEST(ParseReleaseVersion, KeepsTheReadableNumericParts) {
  struct Case {
    std::string text;
    std::vector<uint32_t> version;
  };
  // A part that is not a plain 32-bit number is dropped and the rest move up: "7.x.1" gives {7,
  // 1}, and 4294967296 is one too large, so "4294967296.3" gives {3}. A leading plus is accepted,
  // a minus or a space is not, and text without a usable part gives an empty list.
  const std::vector<Case> cases = {
      {"7.1", {7, 1}},     {"7.x.1", {7, 1}},       {"7..1", {7, 1}},
      {"+7", {7}},         {"007", {7}},            {"-1.2", {2}},
      {"4294967295", {4294967295u}},                {"4294967296.3", {3}},
      {"", {}},            {"x", {}},               {".", {}},
      {"+", {}},           {"1.+", {1}},            {"1 .2", {2}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_release_version(c.text), c.version) << c.text;
}

TEST(IsReleaseArchiveName, WantsTheStaticLinuxBuild) {
  EXPECT_TRUE(is_release_archive_name("ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz"));
  // Each name misses in at least one point that counts: a shared build, no version after the n,
  // the letter case of the prefix or the suffix, the licence, the system or the processor.
  for (const char* name : {"ffmpeg-n7.1-latest-linux64-lgpl-shared-7.1.tar.xz",
                           "ffmpeg-master-latest-linux64-lgpl.tar.xz",
                           "FFMPEG-n7.1-latest-linux64-lgpl-7.1.tar.xz",
                           "ffmpeg-n7.1-latest-linux64-lgpl-7.1.TAR.XZ",
                           "ffmpeg-n7.1-latest-linux64-gpl-7.1.tar.xz",
                           "ffmpeg-n7.1-latest-win64-lgpl-shared-7.1.zip",
                           "ffmpeg-n7.1-latest-linuxarm64-lgpl-7.1.tar.xz"}) {
    EXPECT_FALSE(is_release_archive_name(name)) << name;
  }
}

// `more` is pasted in raw before the closing brace, so it has to begin with a comma and be valid
// JSON members.
std::string asset(const std::string& name, const std::string& url, const std::string& more = "") {
  return R"({"name":")" + name + R"(","browser_download_url":")" + url + "\"" + more + "}";
}

// The space and newline after the last brace are deliberate: whitespace after the document must
// not count as trailing text, unlike the word in the fallback test below.
std::string feed(const std::vector<std::string>& assets) {
  std::string text = R"({"tag_name":"latest","assets":[)";
  for (size_t i = 0; i < assets.size(); ++i) text += (i ? "," : "") + assets[i];
  return text + "]} \n";
}

TEST(ChooseReleaseArchive, PicksTheHighestVersionAndItsChecksumSource) {
  const std::string a71 = "ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz";
  const std::string a61 = "ffmpeg-n6.1-latest-linux64-lgpl-6.1.tar.xz";
  InstallConfig config = test_config();
  // Both orders are tried, so that neither "take the first" nor "take the last" could pass.
  for (bool newest_first : {true, false}) {
    std::vector<std::string> assets = {asset(a61, "https://dl/61"), asset(a71, "https://dl/71")};
    if (newest_first) std::swap(assets[0], assets[1]);
    assets.push_back(asset("checksums.sha256", "https://dl/sums"));
    ReleaseArchive chosen = choose_release_archive(feed(assets), config);
    EXPECT_EQ(chosen.url, "https://dl/71");
    EXPECT_EQ(chosen.file_name, a71);
    EXPECT_EQ(chosen.checksums_url, "https://dl/sums");
    // No digest was stated in this feed, so the checksum list is the only source.
    EXPECT_FALSE(chosen.sha256);
  }

  struct Case {
    std::string label;
    std::vector<std::string> assets;
    std::string url;
  };
  // Versions compare part by part: {10, 0} beats {9, 9} although "9" sorts after "1" as text, and
  // {7, 1, 1} beats its prefix {7, 1}. In the tie, "7.01" also reads as {7, 1}, so the earlier
  // asset stays. "nx" gives an empty version, which still wins when nothing else is offered. In
  // the last case the address is null, a number or absent, and one entry is a string; none of
  // these may stop the search.
  const std::vector<Case> cases = {
      {"by number, not by text",
       {asset("ffmpeg-n9.9-latest-linux64-lgpl-9.9.tar.xz", "https://dl/9"),
        asset("ffmpeg-n10.0-latest-linux64-lgpl-10.0.tar.xz", "https://dl/10")},
       "https://dl/10"},
      {"a longer version wins over its prefix",
       {asset("ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz", "https://dl/71"),
        asset("ffmpeg-n7.1.1-latest-linux64-lgpl-7.1.tar.xz", "https://dl/711")},
       "https://dl/711"},
      {"a tie keeps the first",
       {asset("ffmpeg-n7.1-latest-linux64-lgpl-a.tar.xz", "https://dl/first"),
        asset("ffmpeg-n7.01-latest-linux64-lgpl-b.tar.xz", "https://dl/second")},
       "https://dl/first"},
      {"an empty version is chosen alone",
       {asset("ffmpeg-nx-latest-linux64-lgpl-x.tar.xz", "https://dl/x")}, "https://dl/x"},
      {"an unusable address is skipped even when newest",
       {asset("ffmpeg-n6.0-latest-linux64-lgpl-6.0.tar.xz", "https://dl/6"),
        R"({"name":"ffmpeg-n8.0-latest-linux64-lgpl-8.0.tar.xz","browser_download_url":null})",
        R"({"name":"ffmpeg-n9.0-latest-linux64-lgpl-9.0.tar.xz","browser_download_url":5})",
        R"({"name":"ffmpeg-n9.1-latest-linux64-lgpl-9.1.tar.xz"})", R"("not an object")"},
       "https://dl/6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_release_archive(feed(c.assets), config).url, c.url) << c.label;
  }
}

TEST(ChooseReleaseArchive, TakesTheFeedsDigestWhenItStatesOne) {
  // Upper case on purpose: the digest has to come back in lower case and without its "sha256:"
  // prefix.
  std::string hex(64, 'A');
  ReleaseArchive chosen = choose_release_archive(
      feed({asset("ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz", "https://dl/71",
                  R"(,"digest":"sha256:)" + hex + "\"")}),
      test_config());
  EXPECT_EQ(chosen.sha256, std::string(64, 'a'));
  // With a digest at hand no checksum list is named, even though the config has one.
  EXPECT_FALSE(chosen.checksums_url);
}

TEST(ChooseReleaseArchive, FallsBackWhenTheFeedGivesNoArchive) {
  InstallConfig config = test_config();
  // In turn: no body, invalid JSON, text after the document, an array at the top, assets of the
  // wrong type, no assets key, an empty list, and a list in which no name qualifies.
  const std::vector<std::optional<std::string>> bodies = {
      std::nullopt,
      "not json",
      R"({"assets":[]} trailing)",
      R"([{"assets":[]}])",
      R"({"assets":{}})",
      R"({"other":1})",
      R"({"assets":[]})",
      feed({asset("ffmpeg-master-latest-linux64-lgpl.tar.xz", "https://dl/m"),
            asset("ffmpeg-n7.1-latest-linux64-lgpl-shared-7.1.tar.xz", "https://dl/s")}),
  };
  for (const auto& body : bodies) {
    ReleaseArchive chosen = choose_release_archive(body, config);
    EXPECT_EQ(chosen.url, config.fallback_archive_url) << body.value_or("(no body)");
    // The same as the last path segment of the fallback address in test_config.
    EXPECT_EQ(chosen.file_name, "ffmpeg-master-latest-linux64-lgpl.tar.xz");
    EXPECT_EQ(chosen.checksums_url, config.fallback_checksums_url);
  }
}

}  // namespace
}  // namespace hmr::transcode
