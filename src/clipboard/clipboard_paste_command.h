// The page command `clipboard_paste` (argument `name`: the file name stem for
// a pasted picture): answers the paths to open from the clipboard as a JSON
// array of strings, [] when it holds nothing usable, or one error text.
//
// Calling thread: a blocking-pool thread (the command table runs it there).
#pragma once

#include "base/json_text.h"
#include "base/result.h"
#include "commands/command_call.h"

namespace hmr::clipboard {

Result<ordered_json> clipboard_paste_command(const commands::CommandCall& call);

}  // namespace hmr::clipboard
