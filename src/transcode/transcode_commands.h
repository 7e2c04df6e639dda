// The page commands of video conversion, run by the command table on the
// blocking pool: `transcode_video` {path} and `ffmpeg_install` {}.
#pragma once

#include "base/json_text.h"
#include "base/result.h"
#include "commands/command_call.h"

namespace hmr::transcode {

// Resolves with the converted file's path.
Result<ordered_json> transcode_video_command(const commands::CommandCall& call);

// Resolves with null once FFmpeg is installed.
Result<ordered_json> ffmpeg_install_command(const commands::CommandCall& call);

}  // namespace hmr::transcode
