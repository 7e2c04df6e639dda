// The host's own operations that the page may call (window title, theme,
// full screen, the workspace report, dialogs, opener, application facts).
// The caller has already checked the window's grant. Main thread.
#pragma once

#include <span>
#include <string_view>

#include "commands/command_call.h"

namespace hmr::host {

class GtkHost;

// Runs the operation named `call.name` for window `call.window_label` and
// answers the call exactly once, also when the operation throws.
void run_host_operation(GtkHost& host, commands::CommandCall& call);

struct OperationEntry {
  std::string_view name;
  void (*run)(GtkHost& host, commands::CommandCall& call);
};

// run_host_operation over another table (tests).
void run_host_operation_from(std::span<const OperationEntry> table, GtkHost& host,
                             commands::CommandCall& call);

}  // namespace hmr::host
