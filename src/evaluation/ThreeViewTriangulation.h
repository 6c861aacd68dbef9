#pragma once
// The scene point of a three-view match and how well it explains the three image points: the point
// that minimises the squared reprojection distances in the three views (linear triangulation from all
// six equations, then Gauss-Newton steps on the reprojection error), and the root mean square of the
// three remaining distances.

#include <optional>

#include "evaluation/ProjectiveGeometry.h"

namespace tessaly {

// sqrt((d1^2 + d2^2 + d3^2) / 3) in pixels; none when the point lies at infinity or on the
// principal plane of a camera.
std::optional<double> ReprojectionRms(const ProjectionMatrix& P1, const ProjectionMatrix& P2,
                                      const ProjectionMatrix& P3, ImagePoint a, ImagePoint b, ImagePoint c);

}  // namespace tessaly
