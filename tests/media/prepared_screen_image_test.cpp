/*
 * Checks a picture that is made ahead of time on another thread and handed to the first request
 * that fits it. A test calls prepare with a path and a box, then take, and compares the bytes and
 * the words a watcher heard. Small fake makers stand in for the decoder, and promises fix the
 * order of the threads where it matters. Two table tests cover how box sizes are rounded. The last
 * test uses the process-wide instance and real requests, comparing the prepared answer with one
 * made on demand.
 */
#include "media/prepared_screen_image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/media_request.h"
#include "media/media_serve.h"
#include "media_fixtures.h"
#include "media/image/image_fixtures.h"
#include "uri_component.h"

namespace hmr::media {
namespace {

using testing::TempDir;
using testing::write_text;

std::string text_of(const image::testing::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Stays between 0.1 and 0.9 and changes slowly with x and y; the channel shifts the phase, so the
// three colours differ.
double soft(std::uint32_t x, std::uint32_t y, int channel) {
  return 0.5 + 0.4 * std::sin(x / 97.0 + channel) * std::cos(y / 61.0 - channel);
}

std::string photo_bytes(std::uint32_t width, std::uint32_t height) {
  return text_of(image::testing::jpeg_bytes(
      image::testing::make_picture(width, height, image::PixelLayout::kRgb8, soft)));
}

// What a worker answers inline for a small JPEG.
decoding::MadeBytes made_jpeg(std::string bytes) {
  decoding::MadeBytes made;
  made.form = decoding::EncodedForm::kJpeg;
  made.bytes = std::move(bytes);
  return made;
}

// A maker that counts its calls and answers the path and box it was given.
struct CountingMaker {
  // Held by shared pointer and copied into the lambda, so the count is common to all copies of the
  // maker and outlives this object, as CountingMaker{}.maker() needs.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  PreparedScreenImage::Maker maker() const {
    return
        [calls = calls](const std::string& path, std::uint32_t box) -> Result<decoding::MadeBytes> {
          ++*calls;
          // Putting path and box into the bytes lets a test see which request the picture was made
          // for.
          std::string text = path + "@" + std::to_string(box);
          return made_jpeg(text);
        };
  }
};

// Turns a missing picture into a text of its own, so that a failed comparison shows both sides.
std::string text_of(const std::optional<decoding::MadeBytes>& picture) {
  return picture ? picture->bytes : "(none)";
}

// What a watcher was told, from whichever thread told it.
struct Heard {
  // The watcher holds its own shares of the lock and the list, so it stays valid on the making
  // thread even if this object goes first.
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> told = std::make_shared<std::vector<std::string>>();

  PreparedScreenImage::Watcher watcher() const {
    return [mutex = mutex, told = told](std::string_view what) {
      std::lock_guard guard(*mutex);
      told->emplace_back(what);
    };
  }

  // What the first request was told: the making thread's word may come before or after it.
  std::string request() const {
    std::lock_guard guard(*mutex);
    for (const std::string& what : *told) {
      // Skips the two words about the making itself; what remains is the verdict on the request.
      if (what != "made" && what != "not made") return what;
    }
    return "(nothing)";
  }

  std::vector<std::string> all() const {
    std::lock_guard guard(*mutex);
    // Returns a copy made under the lock, which the caller can compare while another thread still
    // adds to the list.
    return *told;
  }
};

TEST(PreparedScreenImage, TheFirstRequestTakesItOnlyForTheSameFileAndBox) {
  TempDir dir;
  const std::string photo = dir.file("a.jpg");
  write_text(photo, "a photo");
  struct Case {
    const char* what;
    std::string path;
    std::uint32_t box;
    std::string first_answer;
    std::string told;
  } cases[] = {
      {"the same request", photo, 1920, photo + "@1920", "taken"},
      {"another box", photo, 1280, "(none)", "not taken: another file or box was asked for"},
      {"another file", dir.file("b.jpg"), 1920, "(none)",
       "not taken: another file or box was asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingMaker counting;
    Heard heard;
    // Each case needs a fresh instance, because the first take uses up the one picture whether or
    // not it matched.
    PreparedScreenImage prepared(counting.maker());
    ASSERT_TRUE(prepared.prepare(photo, 1920, heard.watcher()));
    EXPECT_FALSE(prepared.prepare(photo, 1920));  // one picture per process
    EXPECT_EQ(text_of(prepared.take(c.path, c.box)), c.first_answer);
    // The maker's own word is filtered out, so this holds whichever thread reported first.
    EXPECT_EQ(heard.request(), c.told);
    // Handed out once: the first request decided, whatever it asked for.
    EXPECT_EQ(text_of(prepared.take(photo, 1920)), "(none)");
  }
}

TEST(PreparedScreenImage, TheWatcherHearsItMadeThenTakenOnce) {
  TempDir dir;
  const std::string photo = dir.file("a.jpg");
  write_text(photo, "a photo");
  Heard heard;
  PreparedScreenImage prepared(CountingMaker{}.maker());
  prepared.prepare(photo, 1920, heard.watcher());
  EXPECT_EQ(text_of(prepared.take(photo, 1920)), photo + "@1920");
  EXPECT_EQ(text_of(prepared.take(photo, 1920)), "(none)");  // the next requests are not told
  EXPECT_EQ(heard.all(), (std::vector<std::string>{"made", "taken"}));
}

TEST(PreparedScreenImage, NothingPreparedOrAFailureLeavesTheRequestToItself) {
  TempDir dir;
  const std::string photo = dir.file("a.jpg");
  write_text(photo, "a photo");
  PreparedScreenImage never(CountingMaker{}.maker());
  EXPECT_EQ(text_of(never.take(photo, 1920)), "(none)");

  // This maker returns an error where the next one throws. Both must end the same way for the
  // request: no picture, and the request makes its own.
  PreparedScreenImage failing(
      [](const std::string&, std::uint32_t) -> Result<decoding::MadeBytes> { return Error{"no"}; });
  Heard heard;
  failing.prepare(photo, 1920, heard.watcher());
  EXPECT_EQ(text_of(failing.take(photo, 1920)), "(none)");
  EXPECT_EQ(heard.all(), (std::vector<std::string>{"not made", "not taken: not made"}));

  PreparedScreenImage throwing(
      [](const std::string&, std::uint32_t) -> Result<decoding::MadeBytes> {
        // The maker runs on a thread of its own, where an exception that escaped would end the
        // whole process. It has to be caught and treated as a failed attempt.
        throw std::runtime_error("decoder fault");
      });
  throwing.prepare(photo, 1920);
  EXPECT_EQ(text_of(throwing.take(photo, 1920)), "(none)");

  CountingMaker counting;
  PreparedScreenImage missing(counting.maker());
  // The path was never written, so preparing has to stop before the maker is called; the count of
  // 0 below shows it.
  missing.prepare(dir.file("gone.jpg"), 1920);
  EXPECT_EQ(text_of(missing.take(dir.file("gone.jpg"), 1920)), "(none)");
  EXPECT_EQ(*counting.calls, 0);
}

TEST(PreparedScreenImage, AFileChangedSinceIsMadeAgainByTheRequest) {
  TempDir dir;
  const std::string photo = dir.file("a.jpg");
  write_text(photo, "a photo");
  // Declared before the prepared image, so it is destroyed after it and the maker's reference
  // stays valid.
  std::promise<void> made;
  PreparedScreenImage prepared(
      [&made](const std::string&, std::uint32_t) -> Result<decoding::MadeBytes> {
        made.set_value();
        return made_jpeg("old");
      });
  Heard heard;
  prepared.prepare(photo, 1920, heard.watcher());
  // Waits until the maker has been entered, so the file changes after preparation began and not
  // before.
  made.get_future().wait();
  // The new text has another length, so the change shows in the file size even if both writes get
  // the same timestamp.
  write_text(photo, "another photo, longer");
  EXPECT_EQ(text_of(prepared.take(photo, 1920)), "(none)");
  EXPECT_EQ(heard.request(), "not taken: the file changed since");
}

TEST(PreparedScreenImage, ARequestWaitsForThePictureStillBeingMade) {
  TempDir dir;
  const std::string photo = dir.file("a.jpg");
  write_text(photo, "a photo");
  std::promise<void> release;
  // A shared future can be copied, so the lambda keeps its own handle and stays copyable itself.
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  PreparedScreenImage prepared(
      [&started, released](const std::string&, std::uint32_t) -> Result<decoding::MadeBytes> {
        started.set_value();
        released.wait();
        return made_jpeg("ok");
      });
  prepared.prepare(photo, 1920);
  // Without this wait the request could arrive before the maker had started, and the test would
  // not reach the case it is for.
  started.get_future().wait();
  auto taken = std::async(std::launch::async, [&] { return text_of(prepared.take(photo, 1920)); });
  // A take that gave up at once would be ready here. This is an EXPECT because leaving the test
  // now would destroy the async future, which waits for its task, while the maker is still held
  // back.
  EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Must come before get, or the request and the maker would wait for each other's end forever.
  release.set_value();
  EXPECT_EQ(taken.get(), "ok");
}

TEST(ScreenBoxFor, RoundsUpToTheStepWithinTheServersRange) {
  // The step is 64: 1366 lies between 21 * 64 = 1344 and 22 * 64 = 1408 and goes up. Zero still
  // gives one step. The largest input must give 8192, which a rounding sum that wrapped in 32 bits
  // would miss.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 64},      {1, 64},      {64, 64},     {65, 128},    {1920, 1920},
      {1366, 1408}, {3840, 3840}, {8191, 8192}, {8193, 8192}, {4294967295u, 8192},
  };
  for (auto [long_side, box] : cases) EXPECT_EQ(screen_box_for(long_side), box) << long_side;
}

// The page sizes its later versions by the same rule: see picture-source.test.ts.
TEST(WindowBoxFor, TheWindowsLongSideWithRoomForAWheelStepWithinTheScreensBox) {
  // The boxes match long side times scale times 1.15, rounded up to a step of 64 and capped by the
  // screen's box: 1200 * 2 * 1.15 = 2760 gives 2816, and 40 * 1.15 = 46 gives 64.
  const struct {
    int long_side, scale;
    std::uint32_t screen_box, box;
  } cases[] = {
      {1200, 1, 1920, 1408}, {1200, 2, 3840, 2816}, {900, 1, 1920, 1088}, {1000, 1, 1920, 1152},
      {1700, 1, 1920, 1920},  // 1955 would pass the screen's
      {1920, 1, 1920, 1920},  {4000, 2, 8192, 8192}, {40, 1, 1920, 64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_box_for(c.long_side, c.scale, c.screen_box), c.box)
        << c.long_side << " at " << c.scale;
  }
}

// The process-wide one answers a request with exactly what the request
// would have made itself, and only for a picture that is reduced.
TEST(PreparedScreenImage, ServedAsTheRequestWouldMakeIt) {
  TempDir dir;
  const std::string large = dir.file("large.jpg");
  // The long side of 2400 exceeds the box of 1280, so the picture really is reduced.
  write_text(large, photo_bytes(2400, 1600));
  auto serve = [&](const std::string& path, const char* query) {
    testing::AnswerBox box;
    std::string uri = "/" + testing::encode_uri_component(path) + "?" + query;
    serve_media_request(make_media_request(HttpRequest{uri, {}}, box.responder()));
    std::vector<MediaResponse>& answers = box.wait_for(1);
    EXPECT_EQ(answers.size(), 1u) << uri;
    // The answer is moved out because the list belongs to the local box. An ASSERT cannot be used
    // in a lambda that returns a value, so the empty case is handled here.
    return answers.empty() ? MediaResponse{} : std::move(answers.front());
  };
  // Runs while nothing is prepared, so the request makes the picture itself. After prepare it
  // would take the prepared one, and there would be nothing to compare with.
  const MediaResponse made = serve(large, "s=1280");
  ASSERT_EQ(made.status, 200);

  // An instance prepares one picture only, and this one is shared by the whole process, so no
  // other test in the same program may prepare it first.
  ASSERT_TRUE(PREPARED_SCREEN_IMAGE().prepare(large, 1280));
  const MediaResponse prepared = serve(large, "s=1280");
  EXPECT_EQ(prepared.status, 200);
  EXPECT_EQ(prepared.headers, made.headers);
  // The one kept since start-up, the other just made: both as the worker made them.
  EXPECT_TRUE(testing::body_of(prepared) == testing::body_of(made));
  // The request took it.
  EXPECT_EQ(text_of(PREPARED_SCREEN_IMAGE().take(large, 1280)), "(none)");
}

}  // namespace
}  // namespace hmr::media
