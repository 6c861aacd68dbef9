#pragma once
// Double-precision camera geometry for judging matches: projection, linear triangulation and the
// epipolar distance, all from the 3 x 4 projection matrices themselves. Independent of the tool's
// single-precision F and T, so that an error in deriving those shows up in the evaluation instead of
// cancelling out.

#include <array>
#include <optional>

#include "files/GeometryFiles.h"

namespace tessaly {

struct ImagePoint {
  double x = 0;
  double y = 0;
};

using HomogeneousPoint = std::array<double, 4>;

// P X dehomogenised; nothing when the point lies on the camera's principal plane (third coordinate 0).
std::optional<ImagePoint> Project(const ProjectionMatrix& P, const HomogeneousPoint& X);

// The scene point seen at a in camera P1 and at b in camera P2, by the linear (DLT) method: the
// unit null vector of the four stacked equations x (P row 2) - (P row 0), y (P row 2) - (P row 1),
// each equation scaled to unit length before the decomposition. The point may lie at infinity.
HomogeneousPoint TriangulateLinear(const ProjectionMatrix& P1, const ProjectionMatrix& P2, ImagePoint a,
                                   ImagePoint b);

// F with x2' F x1 = 0, computed as [P2 C1]x P2 P1+ with C1 the null vector of P1. Nothing when P1 P1'
// is singular.
std::optional<std::array<double, 9>> FundamentalFromCameras(const ProjectionMatrix& P1, const ProjectionMatrix& P2);

// Distance in pixels of b from the epipolar line F (a, 1); infinite for a degenerate line.
double EpipolarDistance(const std::array<double, 9>& F, ImagePoint a, ImagePoint b);

}  // namespace tessaly
