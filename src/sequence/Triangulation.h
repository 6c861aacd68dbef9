#pragma once
// The scene point of a track, from all its views: the linear (DLT) solution, then Levenberg-Marquardt
// steps on the sum of squared reprojection errors, and the root-mean-square reprojection error. The one
// triangulator of the tool: a sequence's tracks, a run's three-view matches (a track through views 0, 1
// and 2), the scores of eval and eval-tracks and the points of an export all come from here.

#include <array>
#include <optional>
#include <vector>

#include "sequence/GeometryTypes.h"
#include "sequence/Track.h"

namespace tessaly {

struct TriangulatedPoint {
  std::array<double, 4> X{};  // homogeneous; X[3] = 1 when the point is finite
  bool finite = false;        // false for a point at infinity (X[3] = 0 within rounding): not refined
  double rms = 0;             // sqrt(mean over the views of the squared pixel distance of projection and point)
};

// Needs two or more observations, each view < cameras.size(). The linear step stacks the equations
// x (P row 2) - (P row 0) and y (P row 2) - (P row 1) of every view, each scaled to unit length, and
// takes the right singular vector of the smallest singular value. `iterations` bounds the refinement
// steps (0 keeps the linear point). Nothing when the equations are degenerate or a view's projection
// of the point falls on its camera's principal plane.
std::optional<TriangulatedPoint> TriangulateTrack(const ObservedTrack& track,
                                                  const std::vector<ProjectionMatrix>& cameras, int iterations = 10);

// The RMS reprojection error of X over the track's views; infinite when a projection is undefined.
double ReprojectionRms(const ObservedTrack& track, const std::vector<ProjectionMatrix>& cameras,
                       const std::array<double, 4>& X);

}  // namespace tessaly
