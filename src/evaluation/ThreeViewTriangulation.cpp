/*
 * Finds the scene point that best explains three image points and returns the remaining error in
 * pixels. A linear solution by singular value decomposition gives the start, and Gauss-Newton
 * steps then lower the true reprojection error, which the linear equations only approximate.
 * SquaredError judges both the start and each trial step.
 */
#include "evaluation/ThreeViewTriangulation.h"

#include <cmath>

#include <opencv2/core.hpp>

namespace tessaly {

namespace {

constexpr int kSteps = 10;

// Sum of squared reprojection distances of the inhomogeneous point X; false when a view cannot see it.
bool SquaredError(const ProjectionMatrix* const cameras[3], const ImagePoint points[3], const cv::Vec3d& X,
                  double& sum) {
  sum = 0;
  for (int view = 0; view < 3; ++view) {
    // Ends at the first view without a projection, so sum is meaningful only when the function
    // returns true.
    const std::optional<ImagePoint> p = Project(*cameras[view], {X[0], X[1], X[2], 1.0});
    if (!p) return false;
    sum += (p->x - points[view].x) * (p->x - points[view].x) + (p->y - points[view].y) * (p->y - points[view].y);
  }
  return std::isfinite(sum);
}

}  // namespace

std::optional<double> ReprojectionRms(const ProjectionMatrix& P1, const ProjectionMatrix& P2,
                                      const ProjectionMatrix& P3, ImagePoint a, ImagePoint b, ImagePoint c) {
  const ProjectionMatrix* const cameras[3] = {&P1, &P2, &P3};
  const ImagePoint points[3] = {a, b, c};
  cv::Matx<double, 6, 4> A;
  for (int view = 0; view < 3; ++view) {
    const ProjectionMatrix& P = *cameras[view];
    const double coordinate[2] = {points[view].x, points[view].y};
    for (int k = 0; k < 2; ++k) {
      double norm = 0;
      for (int col = 0; col < 4; ++col) {
        // Each image coordinate gives one equation linear in the point: x times the third row of P
        // minus the first row, or y with the second row.
        const double value = coordinate[k] * P[static_cast<size_t>(8 + col)] - P[static_cast<size_t>(4 * k + col)];
        A(2 * view + k, col) = value;
        norm += value * value;
      }
      norm = std::sqrt(norm);
      // Unit rows give the six equations equal weight whatever the scale of the camera matrices; a
      // zero row stays as it is.
      for (int col = 0; col < 4 && norm > 0; ++col) A(2 * view + k, col) /= norm;
    }
  }
  cv::Mat w, u, vt;
  cv::SVD::compute(cv::Mat(A), w, u, vt, cv::SVD::FULL_UV);
  // The last row of vt is the unit vector that makes A times it smallest. Its fourth coordinate is
  // near 0 for a point at infinity, which cannot be divided out.
  const double h = vt.at<double>(3, 3);
  if (!(std::abs(h) > 1e-300)) return std::nullopt;
  cv::Vec3d X(vt.at<double>(3, 0) / h, vt.at<double>(3, 1) / h, vt.at<double>(3, 2) / h);
  double error = 0;
  if (!SquaredError(cameras, points, X, error)) return std::nullopt;
  for (int step = 0; step < kSteps; ++step) {
    cv::Matx33d normal = cv::Matx33d::zeros();
    cv::Vec3d gradient(0, 0, 0);
    for (int view = 0; view < 3; ++view) {
      const ProjectionMatrix& P = *cameras[view];
      double q[3];
      for (int r = 0; r < 3; ++r) {
        q[r] = P[static_cast<size_t>(4 * r + 3)];
        for (int col = 0; col < 3; ++col) q[r] += P[static_cast<size_t>(4 * r + col)] * X[col];
      }
      const double coordinate[2] = {points[view].x, points[view].y};
      for (int k = 0; k < 2; ++k) {
        const double projected = q[k] / q[2];
        cv::Vec3d row;
        for (int col = 0; col < 3; ++col) {
          // Derivative of the quotient q[k] / q[2] with respect to one coordinate of X.
          row[col] = (P[static_cast<size_t>(4 * k + col)] - projected * P[static_cast<size_t>(8 + col)]) / q[2];
        }
        normal += row * row.t();
        gradient += row * (coordinate[k] - projected);
      }
    }
    cv::Vec3d delta;
    // Cholesky fails when the normal matrix is not positive definite; the point reached so far is
    // then kept.
    if (!cv::solve(normal, gradient, delta, cv::DECOMP_CHOLESKY)) break;
    double next = 0;
    // A step is taken only if it lowers the error, so refinement cannot end worse than the linear
    // start.
    if (!SquaredError(cameras, points, X + delta, next) || !(next < error)) break;
    X += delta;
    error = next;
  }
  // Divides by the three views, not the six coordinates: distances 1, 2 and 2 give sqrt(9 / 3) =
  // 1.73.
  return std::sqrt(error / 3);
}

}  // namespace tessaly
