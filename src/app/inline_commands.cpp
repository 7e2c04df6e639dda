/*
 * Answers the page's short commands on the main thread. Each handler takes its arguments, calls
 * the module that does the work and settles the responder once, returning early with the error
 * text when a step fails.
 */
#include "app/inline_commands.h"

#include "app/new_instance.h"
#include "app/second_launch.h"
#include "app/settings_file.h"
#include "app/splash_sequence.h"
#include "app/startup.h"
#include "base/paths.h"
#include "transcode/cancel_registry.h"
#include "transcode/ffmpeg_locator.h"

namespace hmr::app {

void app_ready_command(commands::CommandCall& call) {
  schedule_show_main(call.host);
  // Held paths go out now, without waiting for the splash delay; on later calls nothing is left to
  // send.
  release_held_hand_overs(call.host);
  call.responder.resolve(nullptr);
}

void settings_get_command(commands::CommandCall& call) { call.responder.resolve(load_settings()); }

void settings_set_command(commands::CommandCall& call) {
  auto settings = commands::take_arg<json>(call, "settings");
  if (!settings) return call.responder.reject(settings.error());
  Status saved = save_settings(*settings);
  if (!saved) return call.responder.reject(saved.error());
  call.responder.resolve(nullptr);
}

void startup_paths_command(commands::CommandCall& call) {
  call.responder.resolve(startup_paths());
}

void ffmpeg_available_command(commands::CommandCall& call) {
  call.responder.resolve(transcode::find_ffmpeg().has_value());
}

void transcode_cancel_command(commands::CommandCall& call) {
  auto path = commands::take_arg<std::string>(call, "path");
  if (!path) return call.responder.reject(path.error());
  // The answer says that the flag was set, not that a conversion has ended.
  transcode::set_cancel_flag(*path);
  call.responder.resolve(nullptr);
}

void open_in_new_instance_command(commands::CommandCall& call) {
  auto paths = commands::take_path_list_arg(call, "paths");
  if (!paths) return call.responder.reject(paths.error());
  auto exe = own_executable();
  if (!exe) return call.responder.reject(exe.error());
  // A failure part way rejects the whole call although instances for earlier paths already run, so
  // repeating it with the same list opens those again.
  Status started = open_in_new_instances(*exe, *paths);
  if (!started) return call.responder.reject(started.error());
  call.responder.resolve(nullptr);
}

}  // namespace hmr::app
