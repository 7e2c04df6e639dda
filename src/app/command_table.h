// The program's page commands, in one table: name, where it runs, handler.
//
// Inline commands run on the main thread inside `invoke_handler` and answer
// before it returns. Task commands run on the blocking pool: the task takes
// its arguments, does its work and returns JSON or one error text; the table
// layer answers the call with it (an exception becomes the failed-task text).
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "base/json_text.h"
#include "base/result.h"
#include "commands/blocking_pool.h"
#include "commands/command_call.h"

namespace hmr::app {

using InlineCommand = void (*)(commands::CommandCall& call);
using TaskCommand = Result<ordered_json> (*)(const commands::CommandCall& call);

struct CommandEntry {
  std::string_view name;
  InlineCommand run_inline = nullptr;  // exactly one of the two is set
  TaskCommand run_task = nullptr;
};

std::span<const CommandEntry> command_table();

// The host's command handler: true when the name is one of ours (the call is
// then answered exactly once, now or later); false leaves the call untouched.
// Main thread.
bool invoke_handler(commands::CommandCall& call);

// Runs a task command on the blocking pool and answers the call with its
// outcome; a pool that cannot take the task answers with the system's text.
// `submit` is the pool (tests hand in one that fails).
using SubmitTask = void (*)(std::function<void()> work);
void start_task(commands::CommandCall call, TaskCommand body,
                SubmitTask submit = &commands::run_blocking);

}  // namespace hmr::app
