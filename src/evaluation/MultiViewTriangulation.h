#pragma once
// One scene point from its images in two or more views: the linear (DLT) estimate refined by
// Gauss-Newton steps on the reprojection error, and the RMS of that error.

#include <array>
#include <optional>
#include <vector>

#include "evaluation/ProjectiveGeometry.h"

namespace tessaly {

struct TriangulatedPoint {
  std::array<double, 3> X{};  // Euclidean scene point
  double rmsError = 0;        // RMS over the views of the distance between observed and projected point
};

// Nothing when fewer than two views are given, the linear estimate lies at infinity, or the point
// ends up on the principal plane of a camera. cameras and points correspond one to one.
std::optional<TriangulatedPoint> TriangulateViews(const std::vector<ProjectionMatrix>& cameras,
                                                  const std::vector<ImagePoint>& points, int refinementSteps = 5);

}  // namespace tessaly
