/*
 * Finds the scene point that best explains its observed positions in several cameras.
 * TriangulateViews solves a linear system for a start value, then improves it by Gauss-Newton
 * steps. SquaredError judges the start and each proposed step, so a step is kept only when it
 * lowers the reprojection error.
 */
#include "evaluation/MultiViewTriangulation.h"

#include <cmath>

#include <opencv2/core.hpp>

namespace tessaly {

namespace {

// Sum of squared reprojection errors, or nothing when a view sees the point at infinity.
std::optional<double> SquaredError(const std::vector<ProjectionMatrix>& cameras, const std::vector<ImagePoint>& points,
                                   const cv::Vec3d& X) {
  double sum = 0;
  for (size_t v = 0; v < cameras.size(); ++v) {
    const std::optional<ImagePoint> p = Project(cameras[v], {X[0], X[1], X[2], 1});
    if (!p) return std::nullopt;
    sum += (p->x - points[v].x) * (p->x - points[v].x) + (p->y - points[v].y) * (p->y - points[v].y);
  }
  return sum;
}

}  // namespace

std::optional<TriangulatedPoint> TriangulateViews(const std::vector<ProjectionMatrix>& cameras,
                                                  const std::vector<ImagePoint>& points, int refinementSteps) {
  const size_t views = cameras.size();
  // Each view gives two equations for three unknowns, so one view cannot fix a point.
  if (views < 2 || points.size() != views) return std::nullopt;
  cv::Mat A(static_cast<int>(2 * views), 4, CV_64F);
  for (size_t v = 0; v < views; ++v) {
    const ProjectionMatrix& P = cameras[v];
    const double coordinate[2] = {points[v].x, points[v].y};
    for (int k = 0; k < 2; ++k) {
      double* row = A.ptr<double>(static_cast<int>(2 * v) + k);
      double norm = 0;
      for (size_t c = 0; c < 4; ++c) {
        // The row times X is zero exactly when X projects to the observed coordinate; P is stored
        // row by row, so P[8 + c] is its third row.
        row[c] = coordinate[k] * P[8 + c] - P[4 * static_cast<size_t>(k) + c];
        norm += row[c] * row[c];
      }
      norm = std::sqrt(norm);
      if (norm > 0) {
        for (int c = 0; c < 4; ++c) row[c] /= norm;
      }
    }
  }
  cv::Mat w, u, vt;
  cv::SVD::compute(A, w, u, vt, cv::SVD::FULL_UV);
  // Singular values come in descending order, so the last row of vt is the unit vector that A
  // brings closest to zero.
  const double h = vt.at<double>(3, 3);
  // Written as a negation so that NaN is rejected too.
  if (!(std::abs(h) > 1e-300)) return std::nullopt;
  cv::Vec3d X(vt.at<double>(3, 0) / h, vt.at<double>(3, 1) / h, vt.at<double>(3, 2) / h);
  std::optional<double> error = SquaredError(cameras, points, X);
  if (!error) return std::nullopt;

  // Gauss-Newton on the reprojection error, with the analytic Jacobian of each projection; a step that
  // does not lower the error ends the refinement.
  for (int step = 0; step < refinementSteps; ++step) {
    cv::Matx33d JtJ = cv::Matx33d::zeros();
    cv::Vec3d Jtr(0, 0, 0);
    for (size_t v = 0; v < views; ++v) {
      const ProjectionMatrix& P = cameras[v];
      double q[3];
      for (size_t r = 0; r < 3; ++r) q[r] = P[4 * r] * X[0] + P[4 * r + 1] * X[1] + P[4 * r + 2] * X[2] + P[4 * r + 3];
      // q[2] is not zero here, because SquaredError has already accepted X in every view.
      const double residual[2] = {q[0] / q[2] - points[v].x, q[1] / q[2] - points[v].y};
      for (size_t k = 0; k < 2; ++k) {
        cv::Vec3d J;
        // Quotient rule for q[k] / q[2] with respect to scene coordinate c.
        for (size_t c = 0; c < 3; ++c) J[static_cast<int>(c)] = (P[4 * k + c] * q[2] - q[k] * P[8 + c]) / (q[2] * q[2]);
        JtJ += J * J.t();
        Jtr += J * residual[k];
      }
    }
    cv::Vec3d delta;
    // Cholesky fails when the views do not constrain the point in some direction; the last
    // accepted X is then kept.
    if (!cv::solve(JtJ, -Jtr, delta, cv::DECOMP_CHOLESKY)) break;
    const cv::Vec3d next = X + delta;
    const std::optional<double> nextError = SquaredError(cameras, points, next);
    if (!nextError || !(*nextError < *error)) break;
    X = next;
    error = nextError;
  }
  TriangulatedPoint result;
  result.X = {X[0], X[1], X[2]};
  // The mean is over views, not coordinates: two views each off by (3, 4) sum to 50, giving an RMS
  // of 5.
  result.rmsError = std::sqrt(*error / static_cast<double>(views));
  return result;
}

}  // namespace tessaly
