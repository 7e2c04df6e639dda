#include "app/first_picture.h"

#include "app/startup.h"
#include "host/window_geometry.h"
#include "media/media_types.h"
#include "media/prepared_screen_image.h"

namespace hmr {
namespace {

// The page reads an open mode it does not know as "tabs".
bool shows_the_first_file_at_once(const json& settings) {
  if (!settings.is_object()) return true;
  auto mode = settings.find("openMode");
  if (mode == settings.end() || !mode->is_string()) return true;
  return *mode != "tiles" && *mode != "list";
}

}  // namespace

std::optional<std::string> first_viewed_photo(const json& settings,
                                              const std::vector<std::string>& paths) {
  if (paths.empty() || !shows_the_first_file_at_once(settings)) return std::nullopt;
  if (!media::has_reducible_extension(files::lower_extension(paths.front()))) return std::nullopt;
  return paths.front();
}

void prepare_first_picture(const json& settings) {
  std::optional<std::string> photo = first_viewed_photo(settings, startup_paths());
  if (!photo) return;
  std::optional<std::uint32_t> long_side = host::primary_monitor_long_side();
  if (!long_side) return;
  media::PREPARED_SCREEN_IMAGE().prepare(*photo, media::screen_box_for(*long_side));
}

}  // namespace hmr
