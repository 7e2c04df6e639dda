// Where GLib, GTK and WebKit call into the program. An exception unwinding
// through their C frames ends the process, so every entrance runs its body
// here: a call from the page gets the failure as its answer, anything else
// is written to stderr and dropped.
#pragma once

#include <cstdio>
#include <exception>
#include <utility>

#include "commands/command_call.h"

namespace hmr::host {

// Runs `body` for `call`; what it throws answers the call (an answered call
// keeps its answer).
template <class Body>
void answer_failures(commands::CommandCall& call, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    call.responder.reject(commands::thrown_failure_text(std::current_exception()));
  }
}

// Runs a signal handler or main-loop closure; gives `on_failure` when it threw.
template <class T, class Body>
T run_guarded(const char* where, T on_failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    std::fprintf(stderr, "halvenmoor: %s failed: %s\n", where,
                 commands::thrown_failure_text(std::current_exception()).c_str());
    return on_failure;
  }
}

template <class Body>
void run_guarded(const char* where, Body&& body) noexcept {
  run_guarded(where, 0, [&] {
    std::forward<Body>(body)();
    return 0;
  });
}

}  // namespace hmr::host
