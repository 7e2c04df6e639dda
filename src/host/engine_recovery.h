// What a window knows of its page's workspace, so that it can bring the page back when the
// engine's web process ends, and the rules for what happens then: the page is restored; an item
// that was on screen at two ends is kept from the engine for the rest of the run; a crash loop
// ends on a plain page instead of restarting again. Plain logic; the GTK host feeds it from the
// page's reports and the view's termination signal (src/host/engine_restart.cpp), main thread.
//
// Usage:
//   EngineRecovery recovery;
//   if (auto report = read_workspace_report(call.args)) recovery.take_report(std::move(*report));
//   ...                                   // the web process ended:
//   if (recovery.web_process_ended(EngineClock::now()) == EngineRecovery::Next::restore)
//     inject(recovery.restore_state());   // and reload the page
//   else
//     show(engine_stopped_page(recovery.lang()));
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "base/result.h"

namespace hmr::host {

using EngineClock = std::chrono::steady_clock;

// So many ends of the web process within kCrashLoopWindow are a crash loop: the window stops
// restarting the page and shows the plain page with the way out.
inline constexpr size_t kEndsInCrashLoop = 3;
inline constexpr std::chrono::seconds kCrashLoopWindow{30};
// An item on screen at so many ends is stopped: not handed to the engine again in this run, the
// page shows its error instead.
inline constexpr int kEndsBeforeItemIsStopped = 2;

// Bounds of a workspace report, which comes from the page and so from a process that draws
// other people's files. A report beyond them is refused; the last good one stays.
inline constexpr size_t kReportMaxItems = 200'000;
inline constexpr size_t kReportMaxPathBytes = 4096;
inline constexpr size_t kReportMaxTotalPathBytes = 32u << 20;

// What the page showed, as far as the page needs it to build the same view again.
struct WorkspaceSnapshot {
  std::vector<std::string> items;    // the open files' paths in display order
  std::optional<std::string> active;  // the active item's path; none without items
  std::string open_mode = "tabs";     // "window", "tabs", "tiles" or "list"
  bool viewing = false;               // tiles and list: the single view is open
};

// One report of the page: {items?: [path…], active: path|null, openMode, viewing, lang}.
// The list is left out while it has not changed (the page sends it at most a few times a
// second), so that a change of the shown item reaches the host at once and costs little.
struct WorkspaceReport {
  std::optional<std::vector<std::string>> items;
  std::optional<std::string> active;
  std::string open_mode;
  bool viewing = false;
  std::string lang;
};

// Reads and checks a report; the error names the first field that is wrong.
Result<WorkspaceReport> read_workspace_report(const json& args);

// The item the engine was drawing in the single view: the active one in the modes "window" and
// "tabs", or in "tiles" and "list" while the single view is open. None in an overview, where no
// one item can be blamed.
std::optional<std::string> shown_item(const WorkspaceSnapshot& snapshot);

// Whether the ends (oldest first, the latest last) make a crash loop: the last kEndsInCrashLoop
// of them lie within kCrashLoopWindow.
bool is_crash_loop(std::span<const EngineClock::time_point> ends);

class EngineRecovery {
 public:
  enum class Next { restore, stop };

  void take_report(WorkspaceReport report);

  // Records an end of the web process at `now`: blames the shown item, and says whether the
  // page is restored or the window gives up.
  Next web_process_ended(EngineClock::time_point now);

  // The user's way out of the plain page: the next page starts empty, in the same open mode,
  // with a fresh count of ends; stopped items stay stopped.
  void start_afresh();

  // What the next page is given: {"restarted": bool, "workspace": {items, active, openMode,
  // viewing} or null, "stopped": [path…]}. "restarted" is true after an end of the web process
  // (the page then says so), false at launch and after start_afresh. The workspace is null
  // while the page has not reported one: it then starts as at launch.
  json restore_state() const;

  // The language of the last report, "en" before any.
  const std::string& lang() const { return lang_; }
  // The items on screen at kEndsBeforeItemIsStopped ends.
  const std::set<std::string>& stopped_items() const { return stopped_; }

 private:
  WorkspaceSnapshot snapshot_;
  bool have_snapshot_ = false;
  bool restarted_ = false;
  std::string lang_ = "en";
  std::deque<EngineClock::time_point> ends_;
  std::map<std::string, int> ends_by_item_;
  std::set<std::string> stopped_;
};

}  // namespace hmr::host
