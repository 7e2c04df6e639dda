#include "host/window_cascade.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace hmr::host {
namespace {

const Rect* area_of(const Rect& window, std::span<const Rect> work_areas) {
  const Rect* best = work_areas.empty() ? nullptr : &work_areas.front();
  int64_t best_overlap = 0;
  for (const Rect& area : work_areas) {
    if (const int64_t overlap = overlap_area(window, area); overlap > best_overlap) {
      best = &area;
      best_overlap = overlap;
    }
  }
  return best;
}

// One axis of the k-th step: the start moved by k steps, wrapped into the positions at which the
// window lies inside [area_start, area_start + area_length). A window longer than the area keeps
// to the area's start.
int step_axis(int start, int64_t offset, int length, int area_start, int area_length) {
  const int64_t room = int64_t{area_length} - length;
  if (room < 0) return area_start;
  const int64_t first = std::clamp<int64_t>(start, area_start, area_start + room);
  return static_cast<int>(area_start + (first - area_start + offset) % (room + 1));
}

}  // namespace

Point cascade_position(Point start, Size outer, std::span<const Rect> work_areas,
                       std::span<const Point> taken, int step) {
  const Rect* area = area_of(Rect{start.x, start.y, outer.width, outer.height}, work_areas);
  const int reach = std::max(1, step / 2);
  auto is_taken = [&](Point corner) {
    return std::any_of(taken.begin(), taken.end(), [&](Point other) {
      return std::abs(int64_t{other.x} - corner.x) < reach &&
             std::abs(int64_t{other.y} - corner.y) < reach;
    });
  };
  auto corner_at = [&](size_t k) {
    const int64_t offset = static_cast<int64_t>(k) * step;
    if (!area) {
      return Point{static_cast<int>(std::clamp<int64_t>(start.x + offset, -32768, 32767)),
                   static_cast<int>(std::clamp<int64_t>(start.y + offset, -32768, 32767))};
    }
    return Point{step_axis(start.x, offset, outer.width, area->x, area->width),
                 step_axis(start.y, offset, outer.height, area->y, area->height)};
  };
  if (!is_taken(start)) return start;
  // With n windows open, one of the first n + 1 steps is free unless the wrapping folds them.
  for (size_t k = 1; k <= taken.size(); ++k) {
    const Point corner = corner_at(k);
    if (!is_taken(corner)) return corner;
  }
  return corner_at(taken.size());
}

}  // namespace hmr::host
