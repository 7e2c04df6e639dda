/*
 * Checks reading a cover picture out of MP3 files and naming its MIME type. Each reader test
 * writes its files into a temporary directory with the fixture's helpers, then compares either the
 * returned picture bytes or the error text. The MIME test needs no file and works on byte strings,
 * sharing the two sample pictures with the reader tests.
 */
#include "media/mp3_cover.h"
#include "media/cover_mime.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "mp3_fixture.h"

namespace hmr::media {
namespace {

using Type = TagLib::ID3v2::AttachedPictureFrame::Type;
using testing::Picture;
using testing::TempDir;

// Only the leading signature is that of a real picture. The differing text behind it lets a test
// tell which picture came back.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "front";
const std::string kJpeg = "\xFF\xD8\xFF\xE0other";

TEST(ReadMp3Cover, PrefersTheFrontCoverElseTakesTheFirstPicture) {
  TempDir dir;
  struct Case {
    std::vector<Picture> pictures;
    std::string cover;
  };
  // The front cover wins wherever it stands. Without one, the order in the tag decides, not the
  // picture type: a back cover ahead of an artist picture is returned. Of two front covers the
  // first wins.
  const std::vector<Case> cases = {
      {{{Type::Other, kJpeg}, {Type::FrontCover, kPng}}, kPng},
      {{{Type::Other, kJpeg}}, kJpeg},
      {{{Type::BackCover, kJpeg}, {Type::Artist, kPng}}, kJpeg},
      {{{Type::FrontCover, kPng}, {Type::FrontCover, kJpeg}}, kPng},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = dir.file("song" + std::to_string(i) + ".mp3");
    testing::write_mp3(path, cases[i].pictures);
    Result<std::string> cover = read_mp3_cover(path);
    // The streamed error is evaluated only when the assertion fails, so it is not read from a
    // successful result.
    ASSERT_TRUE(cover) << i << ": " << cover.error();
    EXPECT_EQ(*cover, cases[i].cover) << i;
  }
}

TEST(ReadMp3Cover, FailuresGiveTheirTexts) {
  TempDir dir;
  // This file has a tag with a title but no picture; the next has audio frames and no tag at all.
  // The two must fail with different texts.
  testing::write_mp3(dir.file("bare.mp3"), {});
  testing::write_text(dir.file("untagged.mp3"), testing::mpeg_frames());
  // Opening a pipe for reading normally blocks until a writer appears. None ever does here, so the
  // reader must return an error instead of waiting.
  ASSERT_EQ(::mkfifo(dir.file("pipe.mp3").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.file("bare.mp3"), "Kein Cover"},
      {dir.file("untagged.mp3"), "No ID3v2 tag found"},
      {dir.file("missing.mp3"), "No such file or directory (os error 2)"},
      {dir.file("pipe.mp3"), "Invalid argument (os error 22)"},
  };
  for (const auto& [path, text] : cases) {
    Result<std::string> cover = read_mp3_cover(path);
    ASSERT_FALSE(cover) << path;
    EXPECT_EQ(cover.error(), text) << path;
  }
}

TEST(ReadMp3Cover, FindsTheTagInsideARiffFile) {
  TempDir dir;
  // The name ends in .mp3 but the content is a WAV file, so the tag is not at the start of the
  // file.
  testing::write_wav_with_cover(dir.file("riff.mp3"), kPng);
  Result<std::string> cover = read_mp3_cover(dir.file("riff.mp3"));
  ASSERT_TRUE(cover) << cover.error();
  EXPECT_EQ(*cover, kPng);
}

TEST(CoverMimeType, BySignatureOfTheFirstBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kPng, "image/png"},
      {kJpeg, "image/jpeg"},
      {"GIF87a...", "image/gif"},
      {"GIF89a...", "image/gif"},
      {"BM....", "image/bmp"},
      {std::string("II*\0rest", 8), "application/octet-stream"},
      {"RIFF\0\0\0\0WEBPVP8 ", "application/octet-stream"},
      {"\xFF\xD8", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [bytes, mime] : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The length is passed along with the pointer, so the two-byte and the empty input have to be
    // answered without reading further.
    EXPECT_EQ(std::string(cover_mime_type({data, bytes.size()})), mime);
  }
}

}  // namespace
}  // namespace hmr::media
