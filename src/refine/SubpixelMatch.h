#pragma once
// A three-view match with sub-pixel coordinates. The centre of pixel (i, j) is at (i, j), as in the
// integer records, so an unrefined record converts without any offset.

#include "matching/Match.h"

namespace tessaly {

struct SubpixelMatch {
  double x[3] = {0, 0, 0};  // column in images 1, 2, 3
  double y[3] = {0, 0, 0};  // row in images 1, 2, 3

  SubpixelMatch() = default;
  SubpixelMatch(double x1, double y1, double x2, double y2, double x3, double y3)
      : x{x1, x2, x3}, y{y1, y2, y3} {}
  explicit SubpixelMatch(const Match& m)
      : x{double(m.x[0]), double(m.x[1]), double(m.x[2])}, y{double(m.y[0]), double(m.y[1]), double(m.y[2])} {}
};

}  // namespace tessaly
