/*
 * Checks how a "Range" header turns into a response, from the header text to the bytes served. The
 * tests build a request, pass it through make_media_request and serve_media_request, and read the
 * one answer out of an AnswerBox. Two tests go below that path and call serve_byte_range and
 * parse_byte_range themselves, for paths and numbers that are easier to pin there. The large file
 * is written once for the suite and kept in memory as well, so the expected body of a range is a
 * substring of it.
 */
#include "media/byte_range.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <limits>

#include "media/media_request.h"
#include "media/media_serve.h"
#include "media_fixtures.h"
#include "uri_component.h"

namespace hmr::media {
namespace {

using testing::body_of;
using testing::marker_bytes;
using testing::TempDir;
using testing::write_text;

constexpr std::uint64_t kTenMiB = 10485760;

class ByteRangeTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The same string goes to disk and into content_,
  // which is why the two can be compared byte by byte.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    content_ = new std::string(marker_bytes(kTenMiB));
    write_text(dir_->file("clip.mp4"), *content_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete content_;
  }
  static std::string clip() { return dir_->file("clip.mp4"); }

  // Static because the suite-wide set-up has no fixture object to store them in. They are valid
  // only between SetUpTestSuite and TearDownTestSuite; clip() dereferences dir_ without a check.
  static TempDir* dir_;
  static std::string* content_;
};
TempDir* ByteRangeTest::dir_ = nullptr;
std::string* ByteRangeTest::content_ = nullptr;

// A stream request as the media server hands it on: the file's URL and its
// "range" header, served the way every request is.
MediaResponse stream(const std::string& path, std::optional<std::string> range) {
  HttpRequest http{"/" + testing::encode_uri_component(path), {}};
  // Without a value no header is added at all, which is a different request from one with an empty
  // header.
  if (range) http.headers.emplace_back("Range", *range);
  testing::AnswerBox box;
  serve_media_request(make_media_request(http, box.responder()));
  // The answers belong to the box, so the response is moved out before the box goes out of scope.
  // If none came, an empty response is returned, since front() on an empty vector is undefined.
  std::vector<MediaResponse>& answers = box.wait_for(1);
  EXPECT_EQ(answers.size(), 1u) << path;
  return answers.empty() ? MediaResponse{} : std::move(answers.front());
}

// The 416 rows leave first and length at zero, and the loop skips them before either is read.
struct RangeRow {
  std::optional<std::string> range;
  int status;
  std::string content_range;
  std::uint64_t first = 0;   // of the range sent, for 206
  std::uint64_t length = 0;  // of the range sent, for 206
};

// The range asked for is sent whole, as a region of the open file: the
// engine's media loader takes a shorter 206 for the end of the file.
TEST_F(ByteRangeTest, TableOfATenMiBFile) {
  // Ends are inclusive: 100-199 is 100 bytes, and -500 starts at 10485760 - 500 = 10485260. An end
  // past the file, or a suffix longer than it, is cut to the file. A unit other than the exact
  // "bytes" counts as no range and gets the whole file, while a bad range after "bytes=" is
  // refused. Of several ranges the first is served, so an empty first one is refused too.
  const std::vector<RangeRow> rows = {
      {std::nullopt, 206, "bytes 0-10485759/10485760", 0, kTenMiB},
      {"bytes=0-", 206, "bytes 0-10485759/10485760", 0, kTenMiB},
      {"bytes=4194304-", 206, "bytes 4194304-10485759/10485760", 4194304, kTenMiB - 4194304},
      {"bytes=4448256-", 206, "bytes 4448256-10485759/10485760", 4448256, kTenMiB - 4448256},
      {"bytes=10000000-", 206, "bytes 10000000-10485759/10485760", 10000000, 485760},
      {"bytes=100-199", 206, "bytes 100-199/10485760", 100, 100},
      {"bytes=100-100", 206, "bytes 100-100/10485760", 100, 1},
      {"bytes=-500", 206, "bytes 10485260-10485759/10485760", 10485260, 500},
      {"bytes=-20000000", 206, "bytes 0-10485759/10485760", 0, kTenMiB},
      {"bytes=0-99999999999", 206, "bytes 0-10485759/10485760", 0, kTenMiB},
      {"bytes=100-199,300-399", 206, "bytes 100-199/10485760", 100, 100},
      {"  bytes= 100 - 199 \t", 206, "bytes 100-199/10485760", 100, 100},
      {"bytes=+100-+199", 206, "bytes 100-199/10485760", 100, 100},
      {"Bytes=100-199", 206, "bytes 0-10485759/10485760", 0, kTenMiB},
      {"items=100-199", 206, "bytes 0-10485759/10485760", 0, kTenMiB},
      {"bytes=-0", 416, "bytes */10485760"},
      {"bytes=10485760-", 416, "bytes */10485760"},
      {"bytes=200-100", 416, "bytes */10485760"},
      {"bytes=100", 416, "bytes */10485760"},
      {"bytes=-", 416, "bytes */10485760"},
      {"bytes=,100-199", 416, "bytes */10485760"},
      {"bytes=1-2-3", 416, "bytes */10485760"},
      {"bytes=100-+", 416, "bytes */10485760"},
      {"bytes=99999999999999999999-", 416, "bytes */10485760"},
  };
  for (const RangeRow& row : rows) {
    SCOPED_TRACE(row.range.value_or("<none>"));
    MediaResponse response = stream(clip(), row.range);
    ASSERT_EQ(response.status, row.status);
    if (row.status == 416) {
      // The whole list is compared, so an extra header on a refusal fails as much as a missing
      // one.
      EXPECT_EQ(response.headers, (Headers{{"Content-Range", row.content_range}}));
      EXPECT_EQ(body_of(response), "");
      continue;
    }
    EXPECT_EQ(response.headers, (Headers{{"Content-Type", "video/mp4"},
                                         {"Content-Length", std::to_string(row.length)},
                                         {"Content-Range", row.content_range},
                                         {"Accept-Ranges", "bytes"},
                                         {"Cache-Control", "no-cache"}}));
    // Has to stop the test here, because the next lines dereference the optional.
    ASSERT_TRUE(response.file.has_value()) << "the range is a file region";
    EXPECT_EQ(response.file->offset, row.first);
    EXPECT_EQ(response.file->length, row.length);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of up to 10 MiB.
    EXPECT_TRUE(body_of(response) == content_->substr(row.first, row.length));
  }
}

// The extension is matched without regard to case, and .mov is served as video/mp4. From the three
// bytes "abc", "bytes=1-" leaves offsets 1 and 2, "bc".
TEST(ByteRange, ContentTypeFollowsTheExtension) {
  TempDir dir;
  for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
           {"song.mp3", "audio/mpeg"}, {"film.mov", "video/mp4"}, {"clip.MP4", "video/mp4"}}) {
    write_text(dir.file(name), "abc");
    MediaResponse response = stream(dir.file(name), "bytes=1-");
    EXPECT_EQ(response.status, 206);
    EXPECT_EQ(response.header("Content-Type"), type) << name;
    EXPECT_EQ(body_of(response), "bc");
  }
}

// An empty file has no first or last byte to name, so even 0-0 and a suffix are refused. Without a
// range the answer is 200 with no Content-Range, unlike the 206 a file with content gets.
TEST(ByteRange, EmptyFileRefusesEveryRangeAndAnswersUnrangedEmpty) {
  TempDir dir;
  write_text(dir.file("empty.mp4"), "");
  for (const char* range : {"bytes=0-", "bytes=-5", "bytes=0-0"}) {
    MediaResponse response = stream(dir.file("empty.mp4"), range);
    EXPECT_EQ(response.status, 416) << range;
    EXPECT_EQ(response.headers, (Headers{{"Content-Range", "bytes */0"}}));
  }
  MediaResponse response = stream(dir.file("empty.mp4"), std::nullopt);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Length"), "0");
  EXPECT_EQ(response.header("Content-Range"), std::nullopt);
  EXPECT_EQ(body_of(response), "");
}

TEST(ByteRange, UnreadableFilesAnswer500WithTheOsText) {
  TempDir dir;
  write_text(dir.file("real.mp4"), "data");
  // A blocking open of a pipe for reading waits for a writer, and none comes here; the error must
  // still arrive within two seconds.
  ASSERT_EQ(::mkfifo(dir.file("pipe.mp4").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("folder.mp4"));
  // The last path has a NUL inside it. Cut at the NUL, as a C string is, it would name real.mp4
  // and succeed, so it has to be refused as a whole.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.file("gone.mp4"), "No such file or directory (os error 2)"},
      {dir.file("pipe.mp4"), "Invalid argument (os error 22)"},
      {dir.file("folder.mp4"), "Is a directory (os error 21)"},
      {dir.file("real.mp4") + std::string(1, '\0') + "x.mp4", "Invalid argument (os error 22)"},
  };
  for (const auto& [path, text] : cases) {
    const auto started = std::chrono::steady_clock::now();
    MediaResponse response = serve_byte_range(path, "bytes=0-", "video/mp4");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(response.status, 500) << path;
    EXPECT_EQ(response.headers, (Headers{{"Content-Type", "text/plain; charset=utf-8"},
                                         {"Cache-Control", "no-store"}}));
    EXPECT_EQ(response.body, text);
  }
}

// With a size of 2^64 - 1 the last valid offset is 2^64 - 2, so a start equal to the size is
// refused. An end of 2^64 - 1 would wrap to 0 if one were added before it is cut to the file. 2^64
// itself does not fit: wrapped to 0 it would read as the valid range 0-1, so it must be refused.
TEST(ParseByteRange, SumsNeverWrap) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(parse_byte_range("bytes=18446744073709551615-", kMax), RangeRequest(RangeRefused{}));
  EXPECT_EQ(parse_byte_range("bytes=18446744073709551614-", kMax),
            RangeRequest(ByteSpan{kMax - 1, kMax - 1}));
  EXPECT_EQ(parse_byte_range("bytes=-18446744073709551615", 10), RangeRequest(ByteSpan{0, 9}));
  EXPECT_EQ(parse_byte_range("bytes=0-18446744073709551615", 10), RangeRequest(ByteSpan{0, 9}));
  EXPECT_EQ(parse_byte_range("bytes=18446744073709551616-1", 10), RangeRequest(RangeRefused{}));
}

}  // namespace
}  // namespace hmr::media
