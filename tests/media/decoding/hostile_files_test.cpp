// Each class of hostile file, served and read as the program serves and reads
// files: decoded in the program's own process it crashes, stalls or bloats
// it; here it costs its own answer, and the program's memory stays its own.
#include "media/decoding/hostile_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "files/file_info.h"
#include "media/decoding/decoder_wire.h"
#include "media/media_request.h"
#include "media/media_serve.h"
#include "media/image/image_fixtures.h"
#include "media/media_fixtures.h"
#include "media/uri_component.h"

namespace hmr::media::decoding {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ::hmr::testing::TempDir;
using ::hmr::testing::write_text;

MediaResponse serve(const std::string& path, const std::string& query) {
  media::testing::AnswerBox box;
  const std::string uri = "/" + media::testing::encode_uri_component(path) + "?" + query;
  serve_media_request(make_media_request(HttpRequest{uri, {}}, box.responder()));
  std::vector<MediaResponse>& answers = box.wait_for(1);
  EXPECT_EQ(answers.size(), 1u) << uri;
  return answers.empty() ? MediaResponse{} : std::move(answers.front());
}

// The most this process has held: what it decoded itself would show here.
std::uint64_t own_peak_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// Far below what any of these files costs a process that decodes it.
constexpr std::uint64_t kOwnMemory = 256ull << 20;
// Never a hang: the slowest, the EXIF copies, takes seconds under a sanitizer.
constexpr auto kAnswerWithin = 60s;

class HostileFilesTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    write_text(path, bytes);
    return path;
  }

  // Every one of `queries` of `path` is answered with `status` within the
  // bound; the bodies are returned.
  std::vector<std::string> serve_all(const std::string& path, const std::vector<std::string>& queries,
                                     int status) {
    std::vector<std::string> bodies;
    for (const std::string& query : queries) {
      SCOPED_TRACE(query);
      const Clock::time_point start = Clock::now();
      MediaResponse response = serve(path, query);
      EXPECT_LT(Clock::now() - start, kAnswerWithin);
      EXPECT_EQ(response.status, status) << response.body;
      bodies.push_back(media::testing::body_of(response));
    }
    return bodies;
  }

  // Afterwards ordinary pictures are still served, and nothing of the
  // hostile file's decoding was held here.
  void expect_service_goes_on() {
    const std::vector<std::uint8_t> jpeg =
        image::testing::jpeg_bytes(image::testing::marked_picture(64, 48));
    const std::string photo = write("photo.jpg", std::string(jpeg.begin(), jpeg.end()));
    MediaResponse thumb = serve(photo, "w=32");
    EXPECT_EQ(thumb.status, 200) << thumb.body;
    EXPECT_LT(own_peak_bytes(), kOwnMemory);
  }

  TempDir dir_;
};

TEST_F(HostileFilesTest, ACoverInflatingPastFourGibibytesIsOneFailedCover) {
  const std::string song = write("crash.mp3", testing::mp3_with_compressed_cover(4ull << 30));
  EXPECT_LT(std::filesystem::file_size(song), 5u << 20);
  for (const std::string& body : serve_all(song, {"cover", "w=256", "w=64&cover"}, 404)) {
    EXPECT_EQ(body, kImageUnreadableText);
  }
  const files::FileInfo info = files::collect_file_info(song);
  EXPECT_EQ(info.format, "MP3");  // an MP3 is not opened for its record
  expect_service_goes_on();
}

TEST_F(HostileFilesTest, ATileFarLargerThanItsPictureIsOneFailedPicture) {
  const std::string tiff = write("tile.tif", testing::tiff_with_huge_tile());
  // Its header alone is fine; its pixels are an error, whoever refuses them.
  const files::FileInfo info = files::collect_file_info(tiff);
  EXPECT_EQ(info.format, "TIFF") << info.error.value_or("");
  EXPECT_EQ(info.width, 16u);
  for (const std::string& body : serve_all(tiff, {"w=256", "s=1920", ""}, 500)) {
    EXPECT_FALSE(body.empty());
  }
  expect_service_goes_on();
}

TEST_F(HostileFilesTest, AnExifBlockThatCopiesItselfCostsNothingHere) {
  const std::string jpeg = write("bomb.jpg", testing::jpeg_with_exif_bomb());
  EXPECT_LT(std::filesystem::file_size(jpeg), 66u << 10);
  // Read in a worker it is a JPEG (or, where the copies take longer than a
  // job's CPU time, as under a sanitizer, an unreadable one).
  const Clock::time_point start = Clock::now();
  const files::FileInfo info = files::collect_file_info(jpeg);
  EXPECT_LT(Clock::now() - start, kAnswerWithin);
  EXPECT_TRUE(info.format == "JPEG" || info.error == kImageUnreadableText)
      << info.error.value_or("");
  MediaResponse thumb = serve(jpeg, "w=256");
  EXPECT_TRUE(thumb.status == 200 || thumb.body == kImageUnreadableText) << thumb.body;
  expect_service_goes_on();
}

TEST_F(HostileFilesTest, APngClaimingHalfAGibibyteIsDecodedElsewhere) {
  const std::string png = write("claim.png", testing::png_claiming_11585_square());
  EXPECT_LT(std::filesystem::file_size(png), 300u);
  // Decoding takes 537 MB before the data runs out: the codec's own error.
  for (const std::string& body : serve_all(png, {"w=256", "w=64", "s=1920"}, 500)) {
    EXPECT_NE(body.find("PNG image could not be decoded"), std::string::npos) << body;
  }
  const files::FileInfo info = files::collect_file_info(png);
  EXPECT_EQ(info.width, 11585u);
  expect_service_goes_on();
}

}  // namespace
}  // namespace hmr::media::decoding
