/*
 * Declares the handlers that the command table runs directly on the main thread, each answering
 * its call before it returns.
 */
#pragma once
#include "commands/command_call.h"
namespace hmr {
void app_ready_command(host::CommandCall& call);
void settings_get_command(host::CommandCall& call);
void settings_set_command(host::CommandCall& call);
void startup_paths_command(host::CommandCall& call);
void ffmpeg_available_command(host::CommandCall& call);
void transcode_cancel_command(host::CommandCall& call);
void open_in_new_instance_command(host::CommandCall& call);
}
