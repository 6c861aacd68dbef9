/*
 * Turns pixels of images 1 and 2 into an epipolar line and a predicted image-3 pixel, and compacts
 * the record list. The setters copy the matrix and tensor into members that EpipolarLine and
 * TransferPoint read, so they must run first.
 */
#include "matching/Matches.h"

#include <climits>
#include <cmath>

namespace tessaly {

// Kept records slide forward in order; flags needs an entry for each record. With flags {0, 1, 0},
// record 2 moves to place 1 and the tail is erased.
void Matches::RemoveFlagged(const std::vector<bool>& flags) {
  size_t kept = 0;
  for (size_t i = 0; i < m_records.size(); ++i) {
    if (!flags[i]) m_records[kept++] = m_records[i];
  }
  m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(kept), m_records.end());
}

void Matches::SetFundamentalMatrix(const float F[9]) {
  for (int i = 0; i < 9; ++i) m_F[i] = F[i];
}

void Matches::SetTrifocalTensor(const float T[27]) {
  for (int i = 0; i < 27; ++i) m_T[i] = T[i];
  // Just the slices i = 0 and 1 (2 x 9 entries) are kept in double, for the gradient cost.
  for (int i = 0; i < 18; ++i) m_TDouble[i] = T[i];
}

void Matches::EpipolarLine(int x, int y, float line[3]) const {
  for (int r = 0; r < 3; ++r) {
    line[r] = static_cast<float>(double(x) * m_F[3 * r] + double(y) * m_F[3 * r + 1] + double(m_F[3 * r + 2]));
  }
}

// The line needs no normalising, but a and b must not both be zero. Line (3, 4, -10) and the
// origin give 100 / 25 = 4, the square of two pixels.
float Matches::PointLineDistanceSq(int x, int y, const float line[3]) {
  const double a = line[0], b = line[1], c = line[2];
  const double along = a * x + b * y + c;
  return static_cast<float>(along * along / (a * a + b * b));
}

namespace {

// Truncates toward zero; INT_MIN stands for a coordinate that cannot be a pixel.
int TruncateToPixel(double value) {
  // Converting a double outside int's range is undefined, so such values stop here.
  if (!std::isfinite(value) || value <= double(INT_MIN) - 1.0 || value >= double(INT_MAX) + 1.0) {
    return INT_MIN;
  }
  return static_cast<int>(value);
}

}  // namespace

void Matches::TransferPoint(int x1, int y1, int x2, int y2, int out[2]) const {
  auto T = [this](int i, int j, int k) -> double { return m_T[9 * i + 3 * j + k]; };
  const double p[2] = {double(x1), double(y1)};
  const double q[2] = {double(x2), double(y2)};

  // Each intermediate is evaluated in double from stored floats and stored as a float.
  float N[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
  float r[2] = {0.0f, 0.0f};
  static const int pairs[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (const auto& pair : pairs) {
    const int a = pair[0], b = pair[1];
    float c[3];
    for (int i = 0; i < 3; ++i) {
      // Each pair gives one equation c[0] x + c[1] y + c[2] = 0 in the image-3 pixel.
      c[i] = static_cast<float>(q[b] * T(i, a, 2) - p[a] * q[b] * T(i, 2, 2) + p[a] * T(i, 2, b) - T(i, a, b));
    }
    for (int s = 0; s < 2; ++s) {
      for (int t = 0; t < 2; ++t) N[s][t] = static_cast<float>(double(N[s][t]) + double(c[s]) * c[t]);
      // N and r accumulate the normal equations, whose solution fits all four equations by least
      // squares.
      r[s] = static_cast<float>(double(r[s]) - double(c[s]) * c[2]);
    }
  }
  const float det = static_cast<float>(double(N[0][0]) * N[1][1] - double(N[0][1]) * N[1][0]);
  // A zero determinant means the equations fix no single point.
  if (det == 0.0f || !std::isfinite(det)) {
    out[0] = out[1] = INT_MIN;
    return;
  }
  const float M[2][2] = {{static_cast<float>(double(N[1][1]) / det), static_cast<float>(-double(N[0][1]) / det)},
                         {static_cast<float>(-double(N[1][0]) / det), static_cast<float>(double(N[0][0]) / det)}};
  for (int s = 0; s < 2; ++s) out[s] = TruncateToPixel(double(M[s][0]) * r[0] + double(M[s][1]) * r[1]);
}

void Matches::TransferPoint(const FeaturePoint& p1, const FeaturePoint& p2, FeaturePoint& out) const {
  int result[2];
  TransferPoint(p1.x, p1.y, p2.x, p2.y, result);
  out.x = result[0];
  out.y = result[1];
}

}  // namespace tessaly
