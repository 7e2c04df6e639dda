// The desktop clipboard (the CLIPBOARD selection) through GTK 3.
//
// GTK may be touched only on the main thread, so every request is posted to
// the default main context and the calling thread waits for the owner's
// answer with a time-out. An owner that stays silent past the time-out is
// treated as silent for the rest of this source's life: later requests fail
// at once with ETIMEDOUT instead of waiting again. Answers that arrive late
// are dropped harmlessly.
//
// Calling thread: any thread except the main thread (waiting there would
// stall the loop that has to deliver the answer). One source serves one
// paste; it is not shared between threads.
#pragma once

#include <chrono>

#include "clipboard/clipboard_source.h"
#include "commands/host_handle.h"

namespace hmr::clipboard {

inline constexpr std::chrono::milliseconds kClipboardAnswerTimeout{3000};

class GtkClipboardSource final : public ClipboardSource {
 public:
  // Requests reach GTK through `host`'s main loop.
  explicit GtkClipboardSource(commands::HostHandle host,
                              std::chrono::milliseconds timeout = kClipboardAnswerTimeout)
      : host_(std::move(host)), timeout_(timeout) {}

  ClipboardTargets targets() override;
  ClipboardReply contents(const std::string& target) override;
  ClipboardReply text() override;

 private:
  commands::HostHandle host_;
  std::chrono::milliseconds timeout_;
  bool owner_silent_ = false;
};

}  // namespace hmr::clipboard
