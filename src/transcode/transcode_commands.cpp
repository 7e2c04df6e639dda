/*
 * Adapts the two page commands to run_transcode and install_ffmpeg: arguments are taken from the
 * call, the work runs to its end on the calling thread, and a failure's error is passed on as it
 * came.
 */
#include "transcode/transcode_commands.h"

#include "transcode/ffmpeg_install.h"
#include "transcode/transcode_run.h"

namespace hmr::transcode {

Result<ordered_json> transcode_video_command(const commands::CommandCall& call) {
  auto path = commands::take_path_arg(call, "path");
  if (!path) return std::move(path).take_error();
  auto converted = run_transcode(call.host, *path);
  if (!converted) return std::move(converted).take_error();
  return ordered_json(std::move(converted).value());
}

Result<ordered_json> ffmpeg_install_command(const commands::CommandCall& call) {
  Status installed = install_ffmpeg(call.host, InstallConfig::production());
  if (!installed) return std::move(installed).take_error();
  return ordered_json(nullptr);
}

}  // namespace hmr::transcode
