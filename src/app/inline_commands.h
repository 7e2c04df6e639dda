/*
 * Handlers for commands that run on the main thread; each answers its call through the responder
 * before it returns.
 */
#pragma once
#include "commands/command_call.h"
namespace hmr::app {
void app_ready_command(commands::CommandCall& call);
void settings_get_command(commands::CommandCall& call);
void settings_set_command(commands::CommandCall& call);
void startup_paths_command(commands::CommandCall& call);
void ffmpeg_available_command(commands::CommandCall& call);
void transcode_cancel_command(commands::CommandCall& call);
void open_in_new_instance_command(commands::CommandCall& call);
}
