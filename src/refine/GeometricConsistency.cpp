/*
 * Pulls refined point triples onto the constraints set by F and T, moving them as little as
 * possible. Residuals measures how far a triple is from consistent, using Transfer for the image-3
 * part; Correct differentiates Residuals numerically and repeats a linearised solve through Solve3
 * until the triple settles. MakeConsistent shares one read-only geometry among parallel chunks,
 * overwrites the matches it could correct and gathers the counts and moves.
 */
#include "refine/GeometricConsistency.h"

#include <algorithm>
#include <cmath>

#include "imaging/ParallelChunks.h"

namespace tessaly {

namespace {

constexpr int kMaxSteps = 20;
constexpr double kSettled = 1e-6;     // pixels
constexpr double kDifference = 1e-4;  // pixels, the step of the numerical derivatives

// x with A x = b for a 3 x 3 matrix A (row-major); none when A is singular.
std::optional<std::array<double, 3>> Solve3(const double a[9], const double b[3]) {
  const double c0 = a[4] * a[8] - a[5] * a[7], c1 = a[5] * a[6] - a[3] * a[8], c2 = a[3] * a[7] - a[4] * a[6];
  const double det = a[0] * c0 + a[1] * c1 + a[2] * c2;
  double scale = 0;
  for (int i = 0; i < 9; ++i) scale = std::max(scale, std::abs(a[i]));
  // The determinant grows with the cube of the entries, so the limit does too: scaling A by 10
  // scales both sides by 1000. A zero matrix fails as 0 > 0.
  if (!(std::abs(det) > 1e-12 * scale * scale * scale)) return std::nullopt;
  // The transposed cofactors, not yet the inverse; the division by det comes with the product
  // below.
  const double inverse[9] = {c0,
                             a[2] * a[7] - a[1] * a[8],
                             a[1] * a[5] - a[2] * a[4],
                             c1,
                             a[0] * a[8] - a[2] * a[6],
                             a[2] * a[3] - a[0] * a[5],
                             c2,
                             a[1] * a[6] - a[0] * a[7],
                             a[0] * a[4] - a[1] * a[3]};
  std::array<double, 3> x;
  for (int i = 0; i < 3; ++i) x[i] = (inverse[3 * i] * b[0] + inverse[3 * i + 1] * b[1] + inverse[3 * i + 2] * b[2]) / det;
  return x;
}

}  // namespace

ConsistencyGeometry::ConsistencyGeometry(const std::array<float, 9>& F, const std::array<float, 27>& T) {
  for (int i = 0; i < 9; ++i) m_F[i] = F[static_cast<size_t>(i)];
  for (int i = 0; i < 27; ++i) m_T[i] = T[static_cast<size_t>(i)];
}

// The image-3 point of the trifocal incidence equations of (x1, x2) (four equations, linear in x3),
// solved in least squares, as the matcher transfers whole pixels.
std::optional<std::array<double, 2>> ConsistencyGeometry::Transfer(double x1, double y1, double x2, double y2) const {
  auto T = [this](int i, int j, int k) { return m_T[9 * i + 3 * j + k]; };
  const double p[2] = {x1, y1}, q[2] = {x2, y2};
  double n00 = 0, n01 = 0, n11 = 0, r0 = 0, r1 = 0;
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      double c[3];
      // One equation c[0] * x3 + c[1] * y3 + c[2] = 0 for each pair (a, b). The sums below build
      // its 2 x 2 normal equations, with the constant c[2] moved to the right-hand side.
      for (int i = 0; i < 3; ++i) c[i] = q[b] * T(i, a, 2) - p[a] * q[b] * T(i, 2, 2) + p[a] * T(i, 2, b) - T(i, a, b);
      n00 += c[0] * c[0];
      n01 += c[0] * c[1];
      n11 += c[1] * c[1];
      r0 -= c[0] * c[2];
      r1 -= c[1] * c[2];
    }
  }
  const double det = n00 * n11 - n01 * n01;
  // det lies between 0 and n00 * n11, apart from rounding, and nears 0 as the two coefficient
  // columns become parallel. Comparing it with that product makes the test independent of the
  // scale of T.
  if (!(det > 1e-12 * n00 * n11)) return std::nullopt;
  const std::array<double, 2> x3 = {(n11 * r0 - n01 * r1) / det, (n00 * r1 - n01 * r0) / det};
  if (!std::isfinite(x3[0]) || !std::isfinite(x3[1])) return std::nullopt;
  return x3;
}

std::optional<std::array<double, 3>> ConsistencyGeometry::Residuals(const double point[6]) const {
  double line[3];
  for (int r = 0; r < 3; ++r) line[r] = m_F[3 * r] * point[0] + m_F[3 * r + 1] * point[1] + m_F[3 * r + 2];
  const double norm = std::hypot(line[0], line[1]);
  // Without a direction there is no line to measure a distance from, as when x1 is the epipole.
  // Dividing by norm also removes the arbitrary scale of F.
  if (!(norm > 0)) return std::nullopt;
  const std::optional<std::array<double, 2>> x3 = Transfer(point[0], point[1], point[2], point[3]);
  if (!x3) return std::nullopt;
  return std::array<double, 3>{(line[0] * point[2] + line[1] * point[3] + line[2]) / norm, point[4] - (*x3)[0],
                               point[5] - (*x3)[1]};
}

std::optional<SubpixelMatch> ConsistencyGeometry::Correct(const SubpixelMatch& match) const {
  const double start[6] = {match.x[0], match.y[0], match.x[1], match.y[1], match.x[2], match.y[2]};
  double point[6];
  std::copy(start, start + 6, point);
  for (int step = 0; step < kMaxSteps; ++step) {
    const std::optional<std::array<double, 3>> c = Residuals(point);
    if (!c) return std::nullopt;
    // The Jacobian, 3 x 6 row-major: x3 enters the last two constraints alone, with unit weight.
    double J[18] = {};
    J[6 + 4] = J[12 + 5] = 1;
    // Only x1 and x2 need numerical derivatives. Each central difference takes two evaluations,
    // and if either side has no transfer the whole correction is given up.
    for (int v = 0; v < 4; ++v) {
      double ahead[6], behind[6];
      std::copy(point, point + 6, ahead);
      std::copy(point, point + 6, behind);
      ahead[v] += kDifference;
      behind[v] -= kDifference;
      const std::optional<std::array<double, 3>> up = Residuals(ahead), down = Residuals(behind);
      if (!up || !down) return std::nullopt;
      for (int r = 0; r < 3; ++r) J[6 * r + v] = ((*up)[r] - (*down)[r]) / (2 * kDifference);
    }
    // The move d from the start nearest to zero that satisfies c + J (start + d - point) = 0:
    // d = J' (J J')^-1 (J (point - start) - c).
    double normal[9], rhs[3];
    // Distances are taken from start, not from the current point, so the iterations do not add up
    // sideways drift and the result stays the nearest triple to the refined one. In the first step
    // point equals start and rhs is just -c.
    for (int r = 0; r < 3; ++r) {
      rhs[r] = -(*c)[static_cast<size_t>(r)];
      for (int v = 0; v < 6; ++v) rhs[r] += J[6 * r + v] * (point[v] - start[v]);
      for (int s = 0; s < 3; ++s) {
        normal[3 * r + s] = 0;
        for (int v = 0; v < 6; ++v) normal[3 * r + s] += J[6 * r + v] * J[6 * s + v];
      }
    }
    // J J' is singular when the three constraints are not independent at this triple; then no
    // unique multipliers exist.
    const std::optional<std::array<double, 3>> lambda = Solve3(normal, rhs);
    if (!lambda) return std::nullopt;
    double change = 0;
    for (int v = 0; v < 6; ++v) {
      double d = 0;
      for (int r = 0; r < 3; ++r) d += J[6 * r + v] * (*lambda)[static_cast<size_t>(r)];
      // Replaces the point by start + d instead of adding d to it, since d is already the total
      // move.
      const double next = start[v] + d;
      change = std::max(change, std::abs(next - point[v]));
      point[v] = next;
    }
    if (!std::isfinite(change)) return std::nullopt;
    // Settling is judged by the largest change in one coordinate between successive iterates, not
    // by the distance from start.
    if (change < kSettled) return SubpixelMatch(point[0], point[1], point[2], point[3], point[4], point[5]);
  }
  return std::nullopt;
}

ConsistencyReport MakeConsistent(std::vector<SubpixelMatch>& matches, const std::vector<bool>& refined,
                                 const std::array<float, 9>& F, const std::array<float, 27>& T) {
  const ConsistencyGeometry geometry(F, T);
  const int count = static_cast<int>(matches.size());
  const int chunks = ChunkCount(count, 256);
  // Each chunk counts into its own report, so the workers need no lock.
  std::vector<ConsistencyReport> parts(static_cast<size_t>(std::max(chunks, 0)));
  ParallelChunks(count, chunks, [&](int, int chunk, int begin, int end) {
    ConsistencyReport& part = parts[static_cast<size_t>(chunk)];
    for (int k = begin; k < end; ++k) {
      // refined is indexed by record and must be at least as long as matches.
      if (!refined[static_cast<size_t>(k)]) continue;
      SubpixelMatch& match = matches[static_cast<size_t>(k)];
      const std::optional<SubpixelMatch> corrected = geometry.Correct(match);
      if (!corrected) {
        ++part.failed;
        continue;
      }
      // Measured before match is overwritten. Each corrected record adds three entries, for images
      // 1, 2 and 3 in that order, so moves holds 3 * corrected values.
      for (int view = 0; view < 3; ++view) {
        part.moves.push_back(std::hypot(corrected->x[view] - match.x[view], corrected->y[view] - match.y[view]));
      }
      match = *corrected;
      ++part.corrected;
    }
  });
  ConsistencyReport report;
  // Joining in chunk order, not in order of completion, keeps moves independent of thread timing.
  for (const ConsistencyReport& part : parts) {
    report.corrected += part.corrected;
    report.failed += part.failed;
    report.moves.insert(report.moves.end(), part.moves.begin(), part.moves.end());
  }
  return report;
}

}  // namespace tessaly
