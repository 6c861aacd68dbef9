/*
 * Turns a track into a homogeneous scene point: the views are checked, a linear solve gives a
 * start, a finite start is scaled to X[3] = 1 and refined, and the result is scored in pixels. The
 * refinement and the final score share one cost function, which reports an undefined projection as
 * infinity. That single value makes a refinement step lose its comparison, stops refinement from a
 * bad start and finally turns the result into nullopt.
 */
#include "sequence/Triangulation.h"

#include <cmath>
#include <limits>

#include <opencv2/core.hpp>

namespace tessaly {

namespace {

double Row(const ProjectionMatrix& P, int row, const std::array<double, 4>& X) {
  const size_t r = static_cast<size_t>(row) * 4;
  return P[r] * X[0] + P[r + 1] * X[1] + P[r + 2] * X[2] + P[r + 3] * X[3];
}

// Indexes cameras by o.view unchecked, so callers must pass views in range. The sign of w is not
// tested: a point behind a camera still gets a finite cost.
double SumSquares(const ObservedTrack& track, const std::vector<ProjectionMatrix>& cameras,
                  const std::array<double, 4>& X) {
  double sum = 0;
  for (const Observation& o : track) {
    const ProjectionMatrix& P = cameras[static_cast<size_t>(o.view)];
    const double w = Row(P, 2, X);
    if (w == 0 || !std::isfinite(w)) return std::numeric_limits<double>::infinity();
    const double dx = Row(P, 0, X) / w - o.x, dy = Row(P, 1, X) / w - o.y;
    sum += dx * dx + dy * dy;
  }
  return std::isfinite(sum) ? sum : std::numeric_limits<double>::infinity();
}

std::optional<std::array<double, 4>> LinearPoint(const ObservedTrack& track, const std::vector<ProjectionMatrix>& cameras) {
  cv::Mat A(static_cast<int>(track.size()) * 2, 4, CV_64F);
  int row = 0;
  for (const Observation& o : track) {
    const ProjectionMatrix& P = cameras[static_cast<size_t>(o.view)];
    const double coordinate[2] = {o.x, o.y};
    for (int k = 0; k < 2; ++k, ++row) {
      double norm = 0;
      for (int c = 0; c < 4; ++c) {
        const double value = coordinate[k] * P[8 + static_cast<size_t>(c)] - P[static_cast<size_t>(4 * k + c)];
        A.at<double>(row, c) = value;
        norm += value * value;
      }
      // Written as !(norm > 0) so that NaN is caught as well as a zero row, before the division
      // below.
      if (!(norm > 0) || !std::isfinite(norm)) return std::nullopt;
      // Unit length keeps a row's weight independent of its camera's scale. With row 0 = (1000, 0,
      // 500, 0), row 2 = (0, 0, 1, 0) and x = 100, the row (-1000, 0, -400, 0) becomes about
      // (-0.928, 0, -0.371, 0).
      for (int c = 0; c < 4; ++c) A.at<double>(row, c) /= std::sqrt(norm);
    }
  }
  cv::Mat w, u, vt;
  cv::SVD::compute(A, w, u, vt, cv::SVD::FULL_UV);
  std::array<double, 4> X;
  // Singular values come in descending order, so the last row of vt belongs to the smallest.
  for (int c = 0; c < 4; ++c) X[static_cast<size_t>(c)] = vt.at<double>(3, c);
  return X;
}

// Levenberg-Marquardt on the finite point (X, Y, Z, 1).
void Refine(const ObservedTrack& track, const std::vector<ProjectionMatrix>& cameras, std::array<double, 4>& X,
            int iterations) {
  double cost = SumSquares(track, cameras, X);
  double lambda = 1e-3;
  // A finite cost also guarantees w != 0 in every view, which the divisions in the Jacobian rely
  // on.
  for (int iteration = 0; iteration < iterations && std::isfinite(cost) && cost > 0; ++iteration) {
    double JtJ[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, Jtr[3] = {0, 0, 0};
    for (const Observation& o : track) {
      const ProjectionMatrix& P = cameras[static_cast<size_t>(o.view)];
      const double a = Row(P, 0, X), b = Row(P, 1, X), w = Row(P, 2, X);
      const double r[2] = {a / w - o.x, b / w - o.y};
      double J[2][3];
      for (int j = 0; j < 3; ++j) {
        // Quotient rule on a / w; X[3] stays fixed at 1, so there are three unknowns.
        J[0][j] = (P[static_cast<size_t>(j)] * w - P[8 + static_cast<size_t>(j)] * a) / (w * w);
        J[1][j] = (P[4 + static_cast<size_t>(j)] * w - P[8 + static_cast<size_t>(j)] * b) / (w * w);
      }
      for (int e = 0; e < 2; ++e) {
        for (int i = 0; i < 3; ++i) {
          Jtr[i] += J[e][i] * r[e];
          for (int j = 0; j < 3; ++j) JtJ[i][j] += J[e][i] * J[e][j];
        }
      }
    }
    bool improved = false;
    for (int attempt = 0; attempt < 8 && !improved; ++attempt) {
      cv::Matx33d M;
      cv::Vec3d g;
      for (int i = 0; i < 3; ++i) {
        // The 1e-12 keeps the damping above zero even where a diagonal entry is 0.
        for (int j = 0; j < 3; ++j) M(i, j) = JtJ[i][j] + (i == j ? lambda * (JtJ[i][i] + 1e-12) : 0.0);
        g[i] = -Jtr[i];
      }
      cv::Vec3d step;
      if (!cv::solve(M, g, step, cv::DECOMP_CHOLESKY)) {
        lambda *= 10;
        continue;
      }
      const std::array<double, 4> candidate = {X[0] + step[0], X[1] + step[1], X[2] + step[2], 1.0};
      const double candidateCost = SumSquares(track, cameras, candidate);
      // Only a strict decrease is accepted, so X never ends up worse than it came in. Lambda
      // carries over between iterations: 1e-3 drops to 1e-4 after a success and rises to 1e-2
      // after a failure.
      if (candidateCost < cost) {
        const double gain = cost - candidateCost;
        X = candidate;
        cost = candidateCost;
        lambda = std::max(lambda / 10, 1e-12);
        improved = true;
        if (gain <= 1e-12 * cost) return;  // converged
      } else {
        lambda *= 10;
      }
    }
    if (!improved) return;
  }
}

}  // namespace

double ReprojectionRms(const ObservedTrack& track, const std::vector<ProjectionMatrix>& cameras,
                       const std::array<double, 4>& X) {
  if (track.empty()) return 0;
  // Divides by views, not coordinates: errors of 3 and 4 pixels in two views give sqrt(25 / 2),
  // about 3.54.
  return std::sqrt(SumSquares(track, cameras, X) / static_cast<double>(track.size()));
}

std::optional<TriangulatedPoint> TriangulateTrack(const ObservedTrack& track,
                                                  const std::vector<ProjectionMatrix>& cameras, int iterations) {
  if (track.size() < 2) return std::nullopt;
  // Must precede the linear solve and the scoring, which index cameras without checks.
  for (const Observation& o : track) {
    if (o.view < 0 || static_cast<size_t>(o.view) >= cameras.size()) return std::nullopt;
  }
  const std::optional<std::array<double, 4>> linear = LinearPoint(track, cameras);
  if (!linear) return std::nullopt;
  TriangulatedPoint point;
  point.X = *linear;
  const double scale = std::sqrt(point.X[0] * point.X[0] + point.X[1] * point.X[1] + point.X[2] * point.X[2] +
                                 point.X[3] * point.X[3]);
  // Relative to the vector's length, since homogeneous coordinates have no fixed scale; passing it
  // also makes the division by X[3] below possible.
  point.finite = std::abs(point.X[3]) > 1e-12 * scale;
  if (point.finite) {
    for (int c = 0; c < 3; ++c) point.X[static_cast<size_t>(c)] /= point.X[3];
    point.X[3] = 1;
    Refine(track, cameras, point.X, iterations);
  }
  point.rms = ReprojectionRms(track, cameras, point.X);
  if (!std::isfinite(point.rms)) return std::nullopt;
  return point;
}

}  // namespace tessaly
