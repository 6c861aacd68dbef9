#pragma once
// The marks of a result picture as positions, so that a window can draw them again on screen: larger,
// in colour and at a size that does not shrink with the zoom. The exported pictures never use them.

#include <utility>
#include <vector>

#include "imaging/FeaturePoint.h"
#include "matching/Matches.h"

namespace tessaly::ui {

struct ScreenMarks {
  std::vector<FeaturePoint> points;                              // feature points
  std::vector<std::pair<FeaturePoint, FeaturePoint>> vectors;  // match vectors: from, to

  static ScreenMarks Points(const FeaturePointList& list) {
    ScreenMarks marks;
    marks.points = list.Points();
    return marks;
  }
  // The vectors from view fromView (0 or 1) to the next view.
  static ScreenMarks Vectors(const Matches& matches, int fromView) {
    ScreenMarks marks;
    marks.vectors.reserve(static_cast<size_t>(matches.Count()));
    for (const Match& m : matches) {
      marks.vectors.emplace_back(FeaturePoint(m.x[fromView], m.y[fromView]),
                                 FeaturePoint(m.x[fromView + 1], m.y[fromView + 1]));
    }
    return marks;
  }
};

}  // namespace tessaly::ui
