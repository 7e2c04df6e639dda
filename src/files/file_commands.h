// The page commands of the file layer. Task commands: the command table runs
// them on the blocking pool; each reads its one argument (the host's text
// when it is missing or mistyped) and returns JSON.
#pragma once

#include "base/json_text.h"
#include "base/result.h"
#include "commands/command_call.h"

namespace hmr::files {

// {paths: [string]} -> [FileInfo]
Result<ordered_json> files_info_command(const commands::CommandCall& call);

// {path: string} -> [string], the supported files beside the path
Result<ordered_json> folder_images_command(const commands::CommandCall& call);

// {paths: [string]} -> [string], folders replaced by their supported files
Result<ordered_json> expand_paths_command(const commands::CommandCall& call);

}  // namespace hmr::files
