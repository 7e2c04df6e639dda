// The page's workspace report on arbitrary text through the bridge's JSON reader and the host's
// checks: a report taken holds only paths within the bounds, names no path twice and a known
// mode and language; what the host hands the next page reads back as the same workspace; and an
// item is stopped only after it was on screen at two ends.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "host/engine_recovery.h"

namespace {

bool fits(const std::string& path) {
  return !path.empty() && path.size() <= hmr::host::kReportMaxPathBytes &&
         path.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hmr;
  using namespace hmr::host;
  Result<json> parsed =
      base::parse_json_strict(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  Result<WorkspaceReport> report = read_workspace_report(*parsed);
  if (!report) return 0;

  if (report->items) {
    if (report->items->size() > kReportMaxItems) __builtin_trap();
    std::set<std::string> unique;
    size_t total = 0;
    for (const std::string& path : *report->items) {
      if (!fits(path) || !unique.insert(path).second) __builtin_trap();
      total += path.size();
    }
    if (total > kReportMaxTotalPathBytes) __builtin_trap();
  }
  if (report->active && !fits(*report->active)) __builtin_trap();
  if (report->open_mode != "window" && report->open_mode != "tabs" && report->open_mode != "tiles" &&
      report->open_mode != "list") {
    __builtin_trap();
  }
  if (report->lang != "de" && report->lang != "en") __builtin_trap();

  // The page's next load gets the workspace back; as a report again it reads the same.
  const WorkspaceReport taken = *report;
  EngineRecovery recovery;
  recovery.take_report(*report);
  const WorkspaceSnapshot snapshot{taken.items.value_or(std::vector<std::string>{}), taken.active,
                                   taken.open_mode, taken.viewing};
  const auto shown = shown_item(snapshot);
  if (recovery.web_process_ended(EngineClock::time_point{}) != EngineRecovery::Next::restore) {
    __builtin_trap();
  }
  json state = recovery.restore_state();
  json again = state["workspace"];
  again["lang"] = taken.lang;
  Result<WorkspaceReport> back = read_workspace_report(again);
  if (!back || back->items.value_or(std::vector<std::string>{}) != snapshot.items ||
      back->active != taken.active || back->open_mode != taken.open_mode ||
      back->viewing != taken.viewing) {
    __builtin_trap();
  }
  if (!recovery.stopped_items().empty()) __builtin_trap();
  (void)recovery.web_process_ended(EngineClock::time_point{} + kCrashLoopWindow * 2);
  const std::set<std::string> expected = shown ? std::set<std::string>{*shown}
                                               : std::set<std::string>{};
  if (recovery.stopped_items() != expected) __builtin_trap();
  return 0;
}
