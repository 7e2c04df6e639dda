/*
 * Finds a command by its exact name and runs it, either directly on the calling thread or as a
 * task handed to a submit function. Both ways turn a thrown exception into a rejection through the
 * call's responder, so the page side gets an answer instead of the exception travelling up. The
 * table is constant, so lookups share no mutable state.
 */
#include "app/command_table.h"

#include <exception>
#include <memory>

#include "app/inline_commands.h"
#include "clipboard/clipboard_paste_command.h"
#include "files/file_commands.h"
#include "transcode/transcode_commands.h"

namespace hmr::app {
namespace {

// Inline commands answer on the main thread; task commands run on the
// blocking pool. Names match exactly (case and every byte count).
constexpr CommandEntry kCommands[] = {
    {"app_ready", &app_ready_command, nullptr},
    {"settings_get", &settings_get_command, nullptr},
    {"settings_set", &settings_set_command, nullptr},
    {"startup_paths", &startup_paths_command, nullptr},
    {"ffmpeg_available", &ffmpeg_available_command, nullptr},
    {"transcode_cancel", &transcode_cancel_command, nullptr},
    {"open_in_new_instance", &open_in_new_instance_command, nullptr},
    {"files_info", nullptr, &files::files_info_command},
    {"folder_images", nullptr, &files::folder_images_command},
    {"expand_paths", nullptr, &files::expand_paths_command},
    {"clipboard_paste", nullptr, &clipboard::clipboard_paste_command},
    {"transcode_video", nullptr, &transcode::transcode_video_command},
    {"ffmpeg_install", nullptr, &transcode::ffmpeg_install_command},
};

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

// The call moves into shared ownership because two places may need its responder: the task while
// it runs, and the handler below if submitting throws.
void start_task(commands::CommandCall call, TaskCommand body, SubmitTask submit) {
  auto shared = std::make_shared<commands::CommandCall>(std::move(call));
  // With noexcept, anything that escaped the lambda would end the process, so the catch-all has to
  // cover the body and the answer alike.
  auto task = [shared, body]() noexcept {
    try {
      Result<ordered_json> outcome = body(*shared);
      if (outcome) {
        shared->responder.resolve(std::move(outcome).value());
      } else {
        shared->responder.reject(outcome.error());
      }
    } catch (...) {
      shared->responder.reject(commands::kFailedTaskText);
    }
  };
  try {
    submit(std::move(task));
  } catch (...) {
    shared->responder.reject(commands::thrown_failure_text(std::current_exception()));
  }
}

// True means the name was found, not that the command succeeded. On false the call is untouched
// and still unanswered, so the caller can reply.
bool invoke_handler(commands::CommandCall& call) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name != call.name) continue;
    if (entry.run_inline) {
      try {
        entry.run_inline(call);
      } catch (...) {
        call.responder.reject(commands::thrown_failure_text(std::current_exception()));
      }
    } else {
      // The call is moved from here; after a task command the caller must not use it again.
      start_task(std::move(call), entry.run_task);
    }
    return true;
  }
  return false;
}

}  // namespace hmr::app
