#pragma once
// The plain duplicate removal: for each point from head to tail, remove every later point with the
// same x and y, then go on with the point that now follows it. Quadratic; the workspace's linear
// version must give the same list.

#include <vector>

#include "imaging/FeaturePoint.h"

namespace tessaly::reference {

inline std::vector<FeaturePoint> RemoveDuplicatesByWalk(std::vector<FeaturePoint> points) {
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size();) {
      if (points[j].x == points[i].x && points[j].y == points[i].y) {
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(j));
      } else {
        ++j;
      }
    }
  }
  return points;
}

}  // namespace tessaly::reference
