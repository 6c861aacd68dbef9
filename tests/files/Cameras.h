#pragma once
// Pinhole cameras for the geometry tests: P = K [R | -R c], looking from a centre towards a target.

#include <array>
#include <cmath>

#include "files/GeometryFiles.h"

namespace tessaly::test {

using Vec3 = std::array<double, 3>;

inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline Vec3 Normalized(const Vec3& a) {
  const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  return {a[0] / n, a[1] / n, a[2] / n};
}

inline ProjectionMatrix LookAt(const Vec3& centre, const Vec3& target, double focal, double cx, double cy) {
  const Vec3 z = Normalized({target[0] - centre[0], target[1] - centre[1], target[2] - centre[2]});
  const Vec3 x = Normalized(Cross({0, 1, 0}, z));
  const Vec3 y = Cross(z, x);
  const Vec3 R[3] = {x, y, z};
  ProjectionMatrix P{};
  for (int r = 0; r < 3; ++r) {
    const double t = -(R[r][0] * centre[0] + R[r][1] * centre[1] + R[r][2] * centre[2]);
    const double row[4] = {R[r][0], R[r][1], R[r][2], t};
    for (int c = 0; c < 4; ++c) {
      // K = [f 0 cx; 0 f cy; 0 0 1]
      if (r == 0) P[c] += focal * row[c];
      if (r == 1) P[4 + c] += focal * row[c];
      P[8 + c] = r == 2 ? row[c] : P[8 + c];
    }
  }
  for (int c = 0; c < 4; ++c) {
    P[c] += cx * P[8 + c];
    P[4 + c] += cy * P[8 + c];
  }
  return P;
}

// The image point (column, row) of scene point X.
inline std::array<double, 2> Project(const ProjectionMatrix& P, const Vec3& X) {
  double h[3];
  for (int r = 0; r < 3; ++r) h[r] = P[4 * r] * X[0] + P[4 * r + 1] * X[1] + P[4 * r + 2] * X[2] + P[4 * r + 3];
  return {h[0] / h[2], h[1] / h[2]};
}

// The same camera with its image shifted by (dx, dy) pixels.
inline ProjectionMatrix ShiftImage(ProjectionMatrix P, double dx, double dy) {
  for (int c = 0; c < 4; ++c) {
    P[c] += dx * P[8 + c];
    P[4 + c] += dy * P[8 + c];
  }
  return P;
}

}  // namespace tessaly::test
