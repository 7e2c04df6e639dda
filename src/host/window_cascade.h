// Where a further window of the program opens while others are open: a step right and down from
// the ones already there (a cascade), so that a new window never lies exactly on top of another
// and the user sees that it opened. Plain logic; the GTK host feeds it the corners of the other
// windows (of every process of the program on the display) and applies the answer.
//
// Usage:
//   Point corner = cascade_position({saved.x, saved.y}, outer_size, work_areas, others);
#pragma once

#include <span>

#include "host/window_state.h"

namespace hmr::host {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

inline constexpr int kCascadeStep = 32;

// The top-left corner for a window whose outer box (its frame included) is `outer`, meant to open
// at `start`, while windows of the program have their top-left corners at `taken`. A corner is
// taken when one of them lies within half a step of it on both axes. The answer is `start` when it
// is free, else the first free corner of the steps right and down from it. On the work area the
// window starts on (the one it overlaps most, else the first), each axis wraps round to the area's
// edge where the window would leave the area, so every answer keeps the window wholly on it (as
// far as it fits). When the steps meet only taken corners, the one after as many steps as there
// are windows. Without work areas the steps do not wrap.
Point cascade_position(Point start, Size outer, std::span<const Rect> work_areas,
                       std::span<const Point> taken, int step = kCascadeStep);

}  // namespace hmr::host
