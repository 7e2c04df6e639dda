/*
 * Converts window records to and from JSON, fits a stored rectangle to the present monitors, and
 * holds the records in memory between load and save. Reading is tolerant: load passes the text to
 * parse_window_states, which checks each record on its own, so one bad record costs only itself.
 * Excluded labels are filtered on reading and again on recording, so they do not reach the saved
 * text. Fitting is separate from the store: find returns what was kept, and the caller runs
 * clamp_geometry on it.
 */
#include "host/window_state.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/atomic_file.h"
#include "base/file_open.h"
#include "base/json_text.h"

namespace hmr::host {

namespace {

// X11, which the host runs on, cannot address anything beyond 16-bit coordinates; a larger value
// comes from a foreign or damaged file.
constexpr int64_t kMaxCoordinate = 32767;
// Corners may be negative, as a window can hang over the left or top edge of the desktop.
constexpr int64_t kMinCoordinate = -32768;

// The geometry file is a few hundred bytes; anything far larger is not ours.
constexpr size_t kMaxFileBytes = 1 << 20;

// Gives nothing for a missing key, a string, a fraction such as 800.5 or a value outside low to
// high, both ends included. `high` must not be negative, because it is cast to unsigned below.
std::optional<int> read_int(const json& record, const char* key, int64_t low, int64_t high) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned values above INT64_MAX are out of range for every field.
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(high)) {
    return std::nullopt;
  }
  // The check above has to come first: 18446744073709551615 would turn into -1 here and pass as a
  // valid x.
  const int64_t value = it->get<int64_t>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

// Strict about the type: 0, 1 or "true" in the file count as no value.
std::optional<bool> read_bool(const json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// All or nothing: the seven fields must all be valid, so a record with width 0 is dropped whole
// and not patched with defaults. Unknown extra keys do no harm.
std::optional<WindowGeometry> parse_record(const json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto x = read_int(record, "x", kMinCoordinate, kMaxCoordinate);
  const auto y = read_int(record, "y", kMinCoordinate, kMaxCoordinate);
  const auto width = read_int(record, "width", 1, kMaxCoordinate);
  const auto height = read_int(record, "height", 1, kMaxCoordinate);
  const auto maximized = read_bool(record, "maximized");
  const auto decorated = read_bool(record, "decorated");
  const auto fullscreen = read_bool(record, "fullscreen");
  if (!x || !y || !width || !height || !maximized || !decorated || !fullscreen) {
    return std::nullopt;
  }
  return WindowGeometry{{*x, *y, *width, *height}, *maximized, *decorated, *fullscreen};
}

bool contains(std::span<const std::string> labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// One axis of the fit: the length shrinks to the area (not below the minimum) and the start
// moves so that the window lies inside the area, or starts at the area's edge when it cannot.
void fit_axis(int& start, int& length, int area_start, int area_length, int min_length) {
  // The minimum is applied last and so wins over the area: with an area of 400 and a minimum of
  // 480, the length is 480.
  length = std::max(std::min(length, area_length), min_length);
  // The furthest start that keeps the far edge inside. For an area from 0 to 1920 and a length of
  // 800 it is 1120, so a start of 1500 is pulled back to 1120.
  const int64_t last_start = int64_t{area_start} + area_length - length;
  // The window is longer than the area. This case needs its own branch because std::clamp requires
  // its lower bound not to exceed its upper one.
  if (last_start < area_start) {
    start = area_start;
  } else {
    start = static_cast<int>(std::clamp<int64_t>(start, area_start, last_start));
  }
}

// The old start is ignored. In an area of 1920 at 0, a length of 800 starts at 560; a length the
// minimum holds above the area starts at the area's edge, through the max with 0.
void centre_axis(int& start, int& length, int area_start, int area_length, int min_length) {
  length = std::max(std::min(length, area_length), min_length);
  start = area_start + std::max(0, (area_length - length) / 2);
}

}  // namespace

// Sums are widened to 64 bits before adding, so large corners and sizes cannot overflow.
// Rectangles that only touch along an edge give 0.
int64_t overlap_area(const Rect& a, const Rect& b) {
  const int64_t left = std::max<int64_t>(a.x, b.x);
  const int64_t top = std::max<int64_t>(a.y, b.y);
  const int64_t right = std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
  const int64_t bottom = std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
  if (right <= left || bottom <= top) return 0;
  return (right - left) * (bottom - top);
}

WindowStates parse_window_states(std::string_view text,
                                 std::span<const std::string> excluded_labels) {
  WindowStates states;
  Result<json> parsed = base::parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return states;
  for (const auto& [label, record] : parsed->items()) {
    if (contains(excluded_labels, label)) continue;
    if (auto geometry = parse_record(record)) states.emplace(label, *geometry);
  }
  return states;
}

std::string serialise_window_states(const WindowStates& states) {
  // The ordered object keeps the fields as inserted and the map yields labels sorted, so equal
  // states give identical text.
  ordered_json file = ordered_json::object();
  for (const auto& [label, geometry] : states) {
    file[label] = ordered_json{{"x", geometry.bounds.x},
                               {"y", geometry.bounds.y},
                               {"width", geometry.bounds.width},
                               {"height", geometry.bounds.height},
                               {"maximized", geometry.maximized},
                               {"decorated", geometry.decorated},
                               {"fullscreen", geometry.fullscreen}};
  }
  // Labels are the program's own ASCII names, so the strict dump cannot fail on them.
  return file.dump(2) + "\n";
}

WindowGeometry clamp_geometry(WindowGeometry geometry, std::span<const Rect> work_areas,
                              Size min_size) {
  Rect& bounds = geometry.bounds;
  // Growing comes before the overlap test, so the monitor is chosen by the size the window will
  // really ask for.
  bounds.width = std::max(bounds.width, min_size.width);
  bounds.height = std::max(bounds.height, min_size.height);
  if (work_areas.empty()) return geometry;

  const Rect* best = nullptr;
  int64_t best_overlap = 0;
  for (const Rect& area : work_areas) {
    const int64_t overlap = overlap_area(bounds, area);
    // Strictly greater: on a tie the earlier area stays, which favours the primary one, and an
    // area with no overlap is not chosen. With monitors at 0 to 1920 and 1920 to 3840, a window at
    // x = 1800 and 800 wide shares 120 columns with the first and 680 with the second; it goes to
    // the second and fit_axis moves it to x = 1920.
    if (overlap > best_overlap) {
      best = &area;
      best_overlap = overlap;
    }
  }
  if (best == nullptr) {
    const Rect& area = work_areas.front();
    centre_axis(bounds.x, bounds.width, area.x, area.width, min_size.width);
    centre_axis(bounds.y, bounds.height, area.y, area.height, min_size.height);
    return geometry;
  }
  fit_axis(bounds.x, bounds.width, best->x, best->width, min_size.width);
  fit_axis(bounds.y, bounds.height, best->y, best->height, min_size.height);
  return geometry;
}

// Touches no file; the store is empty until load or record is called.
WindowStateStore::WindowStateStore(std::string file_path, std::vector<std::string> excluded_labels)
    : file_path_(std::move(file_path)), excluded_labels_(std::move(excluded_labels)) {}

void WindowStateStore::load() {
  // Cleared before reading, so a failed read cannot leave records from an earlier load.
  states_.clear();
  // Never waits on a FIFO: the single-instance name is already held here.
  Result<std::string> text = base::read_regular_file(file_path_, kMaxFileBytes);
  if (!text) return;
  states_ = parse_window_states(*text, excluded_labels_);
}

std::optional<WindowGeometry> WindowStateStore::find(std::string_view label) const {
  // The map's transparent comparison lets a string_view be looked up without building a string.
  const auto it = states_.find(label);
  if (it == states_.end()) return std::nullopt;
  return it->second;
}

// Changes memory only, which suits a call on each window event; a crash before save loses these
// changes.
void WindowStateStore::record(std::string_view label, const WindowGeometry& geometry) {
  if (is_excluded(label)) return;
  states_.insert_or_assign(std::string(label), geometry);
}

Status WindowStateStore::save() const {
  const size_t slash = file_path_.rfind('/');
  // A bare file name has no folder to create, and in "/state.json" the slash is at 0 and the
  // folder is the root, so both skip this step.
  if (slash != std::string::npos && slash > 0) {
    if (Status made = base::create_directories(file_path_.substr(0, slash)); !made) return made;
  }
  return base::write_file_atomically(file_path_, serialise_window_states(states_));
}

bool WindowStateStore::is_excluded(std::string_view label) const {
  return contains(excluded_labels_, label);
}

}  // namespace hmr::host
