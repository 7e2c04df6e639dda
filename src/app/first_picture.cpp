/*
 * Decides from the settings, the start-up paths and the window size whether one photo is worth
 * reducing before the page asks, starts that work in the shared `PREPARED_SCREEN_IMAGE`, and
 * writes the decision as a script. A test that fails ends in none, which the script hands over as
 * null.
 */
#include "app/first_picture.h"

#include <algorithm>

#include "app/startup.h"
#include "host/startup_trace.h"
#include "host/window_geometry.h"
#include "media/media_types.h"
#include "media/prepared_screen_image.h"

namespace hmr::app {
namespace {

// The page reads an open mode it does not know as "tabs".
bool shows_the_first_file_at_once(const json& settings) {
  if (!settings.is_object()) return true;
  auto mode = settings.find("openMode");
  // A missing mode or one that is not text counts as the default, which shows the file at once.
  if (mode == settings.end() || !mode->is_string()) return true;
  return *mode != "tiles" && *mode != "list";
}

}  // namespace

std::optional<std::string> first_viewed_photo(const json& settings,
                                              const std::vector<std::string>& paths) {
  if (paths.empty() || !shows_the_first_file_at_once(settings)) return std::nullopt;
  const media::MediaType* type = media::find_media_type(paths.front());
  // Only the front path counts: when its type is unknown or not reducible the answer is none, even
  // if a photo follows.
  if (type == nullptr || !type->reducible) return std::nullopt;
  return paths.front();
}

std::uint32_t first_picture_box(std::optional<host::Size> window, int scale,
                                std::uint32_t screen_box) {
  // Maximised or full screen, the window takes the screen: the page asks for
  // the screen's version alone.
  if (!window || window->width <= 0 || window->height <= 0) return screen_box;
  // The longer side decides: a window of 800 by 1200 passes 1200, still in logical pixels, with
  // the scale beside it.
  return media::window_box_for(std::max(window->width, window->height), scale, screen_box);
}

std::optional<FirstPicture> prepare_first_picture(const json& settings,
                                                  std::optional<host::Size> main_window_size) {
  std::optional<std::string> photo = first_viewed_photo(settings, startup_paths());
  if (!photo) return std::nullopt;
  std::optional<host::MonitorPixels> monitor = host::primary_monitor();
  if (!monitor) return std::nullopt;
  std::uint32_t screen_box = media::screen_box_for(monitor->long_side);
  FirstPicture picture{*photo, first_picture_box(main_window_size, monitor->scale, screen_box)};
  auto trace = [](std::string_view what) { host::trace_startup("first picture " + std::string(what)); };
  // The picture is returned only once `prepare` has accepted it; otherwise the page would be told
  // to ask first for one that is not being made.
  if (!media::PREPARED_SCREEN_IMAGE().prepare(picture.path, picture.box, trace)) {
    return std::nullopt;
  }
  return picture;
}

std::string first_picture_script(const std::optional<FirstPicture>& picture) {
  json handed = picture ? json{{"path", picture->path}, {"box", picture->box}} : json(nullptr);
  return "window.__HMR_FIRST_PICTURE = " + base::dump_compact(handed) + ";";
}

}  // namespace hmr::app
