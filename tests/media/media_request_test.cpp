/*
 * Checks how a media request is read and routed before any file is touched: the URI and headers
 * become a request, whose path and query then decide the thread it runs on and the kind of answer.
 * Most of it is tables of inputs with the expected result, run through one loop each, so a new
 * rule usually needs just a new row. The last test covers the responder's promise of exactly one
 * answer.
 */
#include "media/media_request.h"

#include <gtest/gtest.h>

#include "media/media_dispatch.h"
#include "media/media_serve.h"

namespace hmr::media {
namespace {

struct RequestCase {
  std::string uri;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string path;
  // nullopt means the URI has no question mark; an empty string means that nothing follows it.
  std::optional<std::string> query;
  std::optional<std::string> range;
};

// Only the first question mark splits, and the path stays percent-encoded; an empty path becomes
// "/". The Range name matches in any case and the first such header wins. A tab in its value is
// kept, but a newline or a non-ASCII byte drops the whole value.
TEST(MakeMediaRequest, SplitsPathQueryAndKeepsOnlyACleanFirstRange) {
  const std::vector<RequestCase> cases = {
      {"/%2Fa.mp4", {}, "/%2Fa.mp4", std::nullopt, std::nullopt},
      {"", {}, "/", std::nullopt, std::nullopt},
      {"?w=64", {}, "/", "w=64", std::nullopt},
      {"/%2Fa.mp4?", {}, "/%2Fa.mp4", "", std::nullopt},
      {"/%2Fa.png?m=1-2&w=64?x", {}, "/%2Fa.png", "m=1-2&w=64?x", std::nullopt},
      {"/a.mp4", {{"Range", "bytes=0-"}}, "/a.mp4", std::nullopt, "bytes=0-"},
      {"/a.mp4",
       {{"rAnGe", "bytes=1-2"}, {"Range", "bytes=3-4"}},
       "/a.mp4",
       std::nullopt,
       "bytes=1-2"},
      {"/a.mp4", {{"Range", "bytes=1-\t2"}}, "/a.mp4", std::nullopt, "bytes=1-\t2"},
      {"/a.mp4", {{"Range", "bytes=\xC3\xA4-"}}, "/a.mp4", std::nullopt, std::nullopt},
      {"/a.mp4", {{"Range", "bytes=0-\n"}}, "/a.mp4", std::nullopt, std::nullopt},
      {"/a.mp4", {{"X-Range", "bytes=0-"}}, "/a.mp4", std::nullopt, std::nullopt},
  };
  for (const RequestCase& c : cases) {
    MediaRequest request = make_media_request(HttpRequest{c.uri, c.headers}, MediaResponder());
    EXPECT_EQ(request.path, c.path) << c.uri;
    EXPECT_EQ(request.query, c.query) << c.uri;
    EXPECT_EQ(request.range, c.range) << c.uri;
  }
}

struct LaneCase {
  std::string uri;
  MediaLane lane;
};

// `w` counts with any extension, even .txt, while `s` counts only for pictures. The value has to
// be a number, and 0 is one: "w=0" goes to the pool, "w=" and "w=abc" do not.
TEST(MediaLane, OnlyAValidWidthOrAReducedPictureGoesToThePool) {
  const std::vector<LaneCase> cases = {
      {"/%2Fa.png?m=1-2&w=256", MediaLane::kThumbnailPool},
      {"/%2Fa.png?m=1-2", MediaLane::kOwnThread},
      {"/%2Fa.mp3?m=1-2&cover", MediaLane::kOwnThread},
      {"/%2Fa.png", MediaLane::kOwnThread},
      {"/%2Fa.png?w=abc", MediaLane::kOwnThread},
      {"/%2Fa.png?w=", MediaLane::kOwnThread},
      {"/%2Fa.png?w=0", MediaLane::kThumbnailPool},
      {"/%2Fclip.mp4?w=128", MediaLane::kThumbnailPool},
      {"/%2Fnotes.txt?w=64", MediaLane::kThumbnailPool},
      {"/%2Fa.jpg?m=1-2&s=1920", MediaLane::kThumbnailPool},
      {"/%2Fa.tif?s=0", MediaLane::kThumbnailPool},
      {"/%2Fa.jpg?s=big", MediaLane::kOwnThread},
      // A stream never waits behind decoding work, whatever its query says.
      {"/%2Fsong.mp3?s=1920", MediaLane::kOwnThread},
      {"/%2Fclip.mp4?s=1920", MediaLane::kOwnThread},
      {"/%2Fnotes.txt?s=1920", MediaLane::kOwnThread},
  };
  for (const LaneCase& c : cases) {
    EXPECT_EQ(media_lane(make_media_request(HttpRequest{c.uri, {}}, MediaResponder())), c.lane)
        << c.uri;
  }
}

struct KindCase {
  std::string path;
  std::optional<std::string> query;
  MediaKind kind;
};

// The extension is judged first, in any letter case: .webp and .txt are refused whatever the query
// says. Then a valid `w` beats `cover` and `s`. Audio ignores `s`; video streams unless a cover or
// a valid width is asked for, which gives kNoCover. TIFF is converted only when neither size
// applies. In "w=x&w=512" the first `w` decides, so the later valid one does not count.
TEST(MediaKind, RoutingOrder) {
  const std::vector<KindCase> cases = {
      {"/m/song.mp3", std::nullopt, MediaKind::kStream},
      {"/m/song.mp3", "m=1-2", MediaKind::kStream},
      {"/m/film.mov", "m=1-2&x", MediaKind::kStream},
      {"/m/clip.MP4", "w=abc", MediaKind::kStream},
      {"/m/clip.mp4", "cover", MediaKind::kNoCover},
      {"/m/clip.mp4", "m=1-2&w=128", MediaKind::kNoCover},
      {"/m/film.mov", "w=0", MediaKind::kNoCover},
      {"/m/song.mp3", "m=1-2&cover", MediaKind::kCover},
      {"/m/song.mp3", "w=256", MediaKind::kCoverThumbnail},
      {"/m/song.mp3", "w=256&cover", MediaKind::kCoverThumbnail},
      {"/m/photo.png", "cover", MediaKind::kWholeImage},
      {"/m/photo.jpg", "w=abc", MediaKind::kWholeImage},
      {"/m/photo.jpg", "w=-5", MediaKind::kWholeImage},
      {"/m/photo.jpg", "w=x&w=512", MediaKind::kWholeImage},
      {"/m/photo.jpg", "w=0", MediaKind::kImageThumbnail},
      {"/m/scan.TIF", std::nullopt, MediaKind::kTiffAsPng},
      {"/m/scan.tiff", "m=1-2", MediaKind::kTiffAsPng},
      {"/m/scan.tif", "w=256", MediaKind::kImageThumbnail},
      {"/m/image.dib", std::nullopt, MediaKind::kWholeImage},
      {"/m/photo.jpg", "m=1-2&s=1920", MediaKind::kScreenImage},
      {"/m/scan.tif", "s=0", MediaKind::kScreenImage},
      {"/m/photo.jpg", "s=abc", MediaKind::kWholeImage},
      {"/m/photo.jpg", "s=1920&w=256", MediaKind::kImageThumbnail},
      {"/m/song.mp3", "s=1920", MediaKind::kStream},
      {"/m/song.mp3", "s=1920&cover", MediaKind::kCover},
      {"/m/clip.mp4", "s=1920", MediaKind::kStream},
      {"/m/picture.webp", "s=1920", MediaKind::kRefused},
      {"/m/picture.webp", std::nullopt, MediaKind::kRefused},
      {"/m/picture.webp", "w=64", MediaKind::kRefused},
      {"/m/notes.txt", "cover", MediaKind::kRefused},
      {"", std::nullopt, MediaKind::kRefused},
  };
  for (const KindCase& c : cases) {
    // The view points into the table row, which outlives the call; a missing query stays nullopt
    // instead of turning into an empty one.
    const std::optional<std::string_view> query =
        c.query ? std::optional<std::string_view>(*c.query) : std::nullopt;
    EXPECT_EQ(media_kind(c.path, parse_media_query(query)), c.kind) << c.path << "?" << c.query.value_or("<none>");
  }
}

// The inner blocks matter: leaving them runs the destructors, which must have happened before the
// statuses are compared.
TEST(MediaResponder, AnswersOnceAndADroppedOneAnswers500) {
  std::vector<int> statuses;
  {
    MediaResponder responder([&](MediaResponse r) { statuses.push_back(r.status); });
    responder.respond(error_response(404, "x"));
    // The second answer is discarded, and since one was already given, destruction adds no 500
    // either.
    responder.respond(error_response(403, "y"));
  }
  {
    MediaResponder dropped([&](MediaResponse r) { statuses.push_back(r.status); });
    // `moved` is destroyed first and answers 500; `dropped`, destroyed after it, must stay silent,
    // or the list would end in two 500s.
    MediaResponder moved = std::move(dropped);  // only the new owner answers
  }
  EXPECT_EQ(statuses, (std::vector<int>{404, 500}));
}

}  // namespace
}  // namespace hmr::media
