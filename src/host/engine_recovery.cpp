/*
 * Checks the page's workspace reports, keeps the latest accepted state, and decides from it what
 * follows an end of the web process. A report is read completely into a WorkspaceReport before
 * take_report merges it, so a refused one changes nothing here. web_process_ended blames the item
 * shown by the last report and tests for a crash loop; restore_state then turns the kept state
 * into JSON for the next page.
 */
#include "host/engine_recovery.h"

#include <array>
#include <string_view>
#include <unordered_set>

namespace hmr::host {
namespace {

constexpr std::array<std::string_view, 4> kOpenModes = {"window", "tabs", "tiles", "list"};
constexpr std::array<std::string_view, 2> kLanguages = {"de", "en"};

Error field_error(std::string_view field, std::string_view reason) {
  return Error{"invalid workspace report: " + std::string(field) + " " + std::string(reason)};
}

bool one_of(std::span<const std::string_view> choices, const std::string& value) {
  for (std::string_view choice : choices) {
    if (choice == value) return true;
  }
  return false;
}

// A path as the page holds it: any bytes but NUL (JSON has made sure they are UTF-8), not empty,
// no longer than a path can be.
Result<std::string> read_path(const json& value, std::string_view field) {
  if (!value.is_string()) return field_error(field, "must be a string");
  const std::string& path = value.get_ref<const std::string&>();
  if (path.empty()) return field_error(field, "must not be empty");
  if (path.size() > kReportMaxPathBytes) return field_error(field, "is too long");
  // C interfaces end a string at its first NUL, so such a path would name a different file there.
  if (path.find('\0') != std::string::npos) return field_error(field, "holds a NUL character");
  return path;
}

Result<std::vector<std::string>> read_items(const json& value) {
  if (!value.is_array()) return field_error("items", "must be an array");
  if (value.size() > kReportMaxItems) return field_error("items", "has too many entries");
  std::vector<std::string> items;
  items.reserve(value.size());
  std::unordered_set<std::string_view> seen;
  size_t total = 0;
  for (const json& entry : value) {
    Result<std::string> path = read_path(entry, "items");
    if (!path) return path.take_error();
    total += path->size();
    // Checked as the sum grows, so reading stops at the first path that passes the limit rather
    // than after copying the whole list.
    if (total > kReportMaxTotalPathBytes) return field_error("items", "are too long together");
    items.push_back(std::move(*path));
  }
  // `seen` holds views into the strings of `items`, not copies, so it is filled only after the
  // vector is complete and its strings no longer move.
  for (const std::string& path : items) {
    if (!seen.insert(path).second) return field_error("items", "name a path twice");
  }
  return items;
}

// Expects `args` to be an object, which read_workspace_report has checked before calling. A
// missing field gets the same error as one that is not a string.
Result<std::string> read_choice(const json& args, std::string_view field,
                                std::span<const std::string_view> choices) {
  auto it = args.find(field);
  if (it == args.end() || !it->is_string()) return field_error(field, "must be a string");
  std::string value = it->get<std::string>();
  if (!one_of(choices, value)) return field_error(field, "has an unknown value");
  return value;
}

}  // namespace

Result<WorkspaceReport> read_workspace_report(const json& args) {
  if (!args.is_object()) return Error{"invalid workspace report: expected an object"};
  WorkspaceReport report;
  // A missing list leaves `report.items` without a value, meaning unchanged, while an empty array
  // sets an empty list. An explicit null is refused, as it is not an array.
  if (auto it = args.find("items"); it != args.end()) {
    auto items = read_items(*it);
    if (!items) return items.take_error();
    report.items = std::move(*items);
  }
  // Unlike the list, this field must be present: null says that no item is active, and absence is
  // an error.
  auto active = args.find("active");
  if (active == args.end()) return field_error("active", "is missing");
  if (!active->is_null()) {
    Result<std::string> path = read_path(*active, "active");
    if (!path) return path.take_error();
    report.active = std::move(*path);
  }
  auto mode = read_choice(args, "openMode", kOpenModes);
  if (!mode) return mode.take_error();
  report.open_mode = std::move(*mode);
  auto viewing = args.find("viewing");
  if (viewing == args.end() || !viewing->is_boolean()) {
    return field_error("viewing", "must be true or false");
  }
  report.viewing = viewing->get<bool>();
  auto lang = read_choice(args, "lang", kLanguages);
  if (!lang) return lang.take_error();
  report.lang = std::move(*lang);
  return report;
}

std::optional<std::string> shown_item(const WorkspaceSnapshot& snapshot) {
  if (!snapshot.active) return std::nullopt;
  bool overview = snapshot.open_mode == "tiles" || snapshot.open_mode == "list";
  if (overview && !snapshot.viewing) return std::nullopt;
  return snapshot.active;
}

// Compares the latest end with the one two places before it. Ends at 0, 20, 40 and 50 s make a
// loop, because 50 - 20 = 30 s and the limit is inclusive; ends at 0, 10 and 31 s do not.
bool is_crash_loop(std::span<const EngineClock::time_point> ends) {
  if (ends.size() < kEndsInCrashLoop) return false;
  return ends.back() - ends[ends.size() - kEndsInCrashLoop] <= kCrashLoopWindow;
}

void EngineRecovery::take_report(WorkspaceReport report) {
  // The list is replaced only when the report carries one; the other fields are overwritten by
  // each report, so a null active item clears the earlier one.
  if (report.items) snapshot_.items = std::move(*report.items);
  snapshot_.active = std::move(report.active);
  snapshot_.open_mode = std::move(report.open_mode);
  snapshot_.viewing = report.viewing;
  lang_ = std::move(report.lang);
  have_snapshot_ = true;
}

EngineRecovery::Next EngineRecovery::web_process_ended(EngineClock::time_point now) {
  restarted_ = true;
  if (auto shown = shown_item(snapshot_); shown && have_snapshot_) {
    // The count goes by path and has no time limit: an item's second end stops it even hours after
    // the first, though the two are no crash loop.
    if (++ends_by_item_[*shown] >= kEndsBeforeItemIsStopped) stopped_.insert(*shown);
  }
  ends_.push_back(now);
  while (ends_.size() > kEndsInCrashLoop) ends_.pop_front();
  // The deque keeps at most the three latest ends; they are copied because a span needs contiguous
  // storage, which a deque does not give.
  std::vector<EngineClock::time_point> ends(ends_.begin(), ends_.end());
  return is_crash_loop(ends) ? Next::stop : Next::restore;
}

void EngineRecovery::start_afresh() {
  // An empty workspace, not none: the page would otherwise open the files of the command line
  // again, which may be what stopped the display.
  snapshot_ = WorkspaceSnapshot{{}, std::nullopt, snapshot_.open_mode, false};
  have_snapshot_ = true;
  restarted_ = false;
  // Only the times for the crash loop are forgotten. The counts in ends_by_item_ remain, so an
  // item with one end before this is stopped at its next.
  ends_.clear();
}

json EngineRecovery::restore_state() const {
  json state = json::object();
  state["restarted"] = restarted_;
  if (have_snapshot_) {
    state["workspace"] = {{"items", snapshot_.items},
                          {"active", snapshot_.active ? json(*snapshot_.active) : json(nullptr)},
                          {"openMode", snapshot_.open_mode},
                          {"viewing", snapshot_.viewing}};
  } else {
    state["workspace"] = nullptr;
  }
  // Set to an array first, so that the page gets an empty list and not a missing field when
  // nothing is stopped.
  state["stopped"] = json::array();
  for (const std::string& path : stopped_) state["stopped"].push_back(path);
  return state;
}

}  // namespace hmr::host
