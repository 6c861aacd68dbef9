#pragma once
// The two measures of the disparity-gradient filter between match records, for a pair of views u and v
// (0, 1, 2 = image 1, 2, 3). Both work on exact integers and never overflow, whatever the coordinates.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "matching/Match.h"

namespace tessaly {

// Records farther apart than this squared distance are never neighbours.
constexpr long long kNeighborDistanceLimit = 1000000;

// Squared distance of a and b in view u when it is below kNeighborDistanceLimit, otherwise some value
// at or above the limit.
inline long long NeighborDistanceSq(const Match& a, const Match& b, int u) {
  const long long dx = static_cast<long long>(a.x[u]) - b.x[u];
  const long long dy = static_cast<long long>(a.y[u]) - b.y[u];
  if (std::llabs(dx) >= 1000 || std::llabs(dy) >= 1000) return kNeighborDistanceLimit;
  return dx * dx + dy * dy;
}

// The length of the integer vector (dx, dy) in double precision; the sum of squares is exact as long
// as it fits 64 bits.
inline double IntegerLength(long long dx, long long dy) {
  const long long limit = 1LL << 31;
  if (std::llabs(dx) < limit && std::llabs(dy) < limit) {
    const std::uint64_t squares = static_cast<std::uint64_t>(dx * dx) + static_cast<std::uint64_t>(dy * dy);
    return std::sqrt(static_cast<double>(squares));
  }
  const double x = static_cast<double>(dx), y = static_cast<double>(dy);
  return std::sqrt(x * x + y * y);
}

// |d(a) - d(b)| / |a_u - b_u| with d(m) = m_v - m_u: infinite for the same position in u with different
// disparities, not a number (0 / 0) for the same position and the same disparity.
inline double DisparityGradient(const Match& a, const Match& b, int u, int v) {
  const long long ddx = (static_cast<long long>(a.x[v]) - a.x[u]) - (static_cast<long long>(b.x[v]) - b.x[u]);
  const long long ddy = (static_cast<long long>(a.y[v]) - a.y[u]) - (static_cast<long long>(b.y[v]) - b.y[u]);
  const long long sx = static_cast<long long>(a.x[u]) - b.x[u];
  const long long sy = static_cast<long long>(a.y[u]) - b.y[u];
  return IntegerLength(ddx, ddy) / IntegerLength(sx, sy);
}

// Consistent unless the gradient exceeds the threshold; 0 / 0 counts as consistent.
inline bool DisparityConsistent(const Match& a, const Match& b, int u, int v, float threshold) {
  return !(threshold < DisparityGradient(a, b, u, v));
}

}  // namespace tessaly
