// The viewer's first reduced picture, made before the page asks for it.
//
// Started on a photo, the program knows which picture the viewer shows first
// and on which screen long before the page can ask: the page asks for the
// reduced picture ("s=") only once the web engine has started, the page has
// loaded and the file's information is back, some 400 ms in which the
// processors are mostly idle. Made on a thread of its own from the start, the
// picture is ready, or nearly so, when the request comes.
//
// One picture, handed out once. The first "s=" request takes it, waiting while
// it is still being made, when it names the same file and box and the file is
// unchanged since; a first request for anything else drops it. Whenever it
// cannot answer (a failure, a picture sent whole, a changed file) the request
// is served as if nothing had been prepared.
//
//   PREPARED_SCREEN_IMAGE().prepare("/photos/a.jpg", 1920);  // at start-up
//   if (auto picture = PREPARED_SCREEN_IMAGE().take(path, box)) ...  // a request
//
// Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "media/decoding/decoding_jobs.h"

namespace hmr::media {

class PreparedScreenImage {
 public:
  // Makes the reduced picture of `path` for a `box` square, as a request would;
  // kept as the worker made it, so that it is sent without another copy.
  using Maker =
      std::function<Result<decoding::MadeBytes>(const std::string& path, std::uint32_t box)>;

  // Told what becomes of the picture, for the start-up trace, on the thread
  // where it happens: "made" or "not made" once the thread is done, then
  // "taken" or "not taken: <why>" once the first request has had its turn.
  using Watcher = std::function<void(std::string_view what)>;

  explicit PreparedScreenImage(Maker maker);

  // Starts making the picture on a thread of its own. Only the first call
  // starts one; false when this is not the first or no thread could start.
  bool prepare(std::string path, std::uint32_t box, Watcher watcher = {});

  // The prepared picture for a request of `path` in a `box` square, or none.
  std::optional<decoding::MadeBytes> take(const std::string& path, std::uint32_t box);

 private:
  struct State;
  Maker maker_;
  std::shared_ptr<State> state_;  // shared with the thread that makes the picture
};

// The box the page asks for on a screen whose long side has this many device
// pixels: rounded up to 64, at least 64 and at most kScreenBoxMax.
std::uint32_t screen_box_for(std::uint32_t long_side_pixels);

// The box of the viewer's first, window-sized version: the window's long side
// with room for one wheel step of the viewer (x 1.15), in device pixels,
// rounded up as screen boxes are and never past the screen's box. The page is
// handed this box for its first request of the photo; for later pictures it
// sizes its versions by the same rule.
inline constexpr double kViewerWheelStep = 1.15;
std::uint32_t window_box_for(int window_long_side, int scale, std::uint32_t screen_box);

// The process-wide one, made with the serving code's own rules.
PreparedScreenImage& PREPARED_SCREEN_IMAGE();

}  // namespace hmr::media
