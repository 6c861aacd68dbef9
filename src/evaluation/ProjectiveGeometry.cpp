/*
 * Camera geometry in double precision on row-major 3 x 4 matrices. Project divides out the third
 * coordinate, while TriangulateLinear leaves its result homogeneous so that a point at infinity
 * can still be returned. FundamentalFromCameras builds the F that EpipolarDistance then applies to
 * a pair of points.
 */
#include "evaluation/ProjectiveGeometry.h"

#include <cmath>
#include <limits>

#include <opencv2/core.hpp>

namespace tessaly {

namespace {

cv::Matx34d ToMatx(const ProjectionMatrix& P) {
  cv::Matx34d m;
  for (int i = 0; i < 12; ++i) m.val[i] = P[static_cast<size_t>(i)];
  return m;
}

}  // namespace

std::optional<ImagePoint> Project(const ProjectionMatrix& P, const HomogeneousPoint& X) {
  double h[3];
  for (int r = 0; r < 3; ++r) {
    h[r] = 0;
    for (int c = 0; c < 4; ++c) h[r] += P[static_cast<size_t>(4 * r + c)] * X[static_cast<size_t>(c)];
  }
  // Only an exact zero or a non-finite value is refused; a point behind the camera has a negative
  // third coordinate and still projects.
  if (h[2] == 0 || !std::isfinite(h[2])) return std::nullopt;
  return ImagePoint{h[0] / h[2], h[1] / h[2]};
}

HomogeneousPoint TriangulateLinear(const ProjectionMatrix& P1, const ProjectionMatrix& P2, ImagePoint a,
                                   ImagePoint b) {
  cv::Matx44d A;
  const ProjectionMatrix* cameras[2] = {&P1, &P2};
  const ImagePoint points[2] = {a, b};
  for (int view = 0; view < 2; ++view) {
    const ProjectionMatrix& P = *cameras[view];
    const double coordinate[2] = {points[view].x, points[view].y};
    for (int k = 0; k < 2; ++k) {
      const int row = 2 * view + k;
      double norm = 0;
      for (int c = 0; c < 4; ++c) {
        const double value = coordinate[k] * P[static_cast<size_t>(8 + c)] - P[static_cast<size_t>(4 * k + c)];
        A(row, c) = value;
        norm += value * value;
      }
      // Unit rows keep one equation from outweighing the others merely through its scale.
      norm = std::sqrt(norm);
      if (norm > 0) {
        for (int c = 0; c < 4; ++c) A(row, c) /= norm;
      }
    }
  }
  cv::Mat w, u, vt;
  cv::SVD::compute(cv::Mat(A), w, u, vt, cv::SVD::FULL_UV);
  return {vt.at<double>(3, 0), vt.at<double>(3, 1), vt.at<double>(3, 2), vt.at<double>(3, 3)};
}

std::optional<std::array<double, 9>> FundamentalFromCameras(const ProjectionMatrix& P1, const ProjectionMatrix& P2) {
  const cv::Matx34d A = ToMatx(P1), B = ToMatx(P2);
  const cv::Matx33d gram = A * A.t();
  if (std::abs(cv::determinant(gram)) < 1e-300) return std::nullopt;
  // Right inverse of P1: it takes an image point to a scene point on its viewing ray.
  const cv::Matx43d pseudoInverse = A.t() * gram.inv(cv::DECOMP_LU);

  cv::Mat w, u, vt;
  // FULL_UV is essential here: A has three rows, and without it vt would lack the fourth row, the
  // null vector read next.
  cv::SVD::compute(cv::Mat(A), w, u, vt, cv::SVD::FULL_UV);
  const cv::Vec4d centre(vt.at<double>(3, 0), vt.at<double>(3, 1), vt.at<double>(3, 2), vt.at<double>(3, 3));
  const cv::Vec3d e = B * centre;
  // Multiplying by this matrix is the cross product with e, the image of camera 1's centre in view
  // 2. It yields the line through e and the reprojected point.
  const cv::Matx33d cross(0, -e[2], e[1], e[2], 0, -e[0], -e[1], e[0], 0);
  const cv::Matx33d F = cross * B * pseudoInverse;
  std::array<double, 9> result;
  for (int i = 0; i < 9; ++i) result[static_cast<size_t>(i)] = F.val[i];
  return result;
}

double EpipolarDistance(const std::array<double, 9>& F, ImagePoint a, ImagePoint b) {
  double line[3];
  for (size_t r = 0; r < 3; ++r) line[r] = F[3 * r] * a.x + F[3 * r + 1] * a.y + F[3 * r + 2];
  const double norm = std::sqrt(line[0] * line[0] + line[1] * line[1]);
  if (!(norm > 0)) return std::numeric_limits<double>::infinity();
  // For the line (3, 4, -10) and b = (2, 6) this is |6 + 24 - 10| / 5 = 4 pixels.
  return std::abs(line[0] * b.x + line[1] * b.y + line[2]) / norm;
}

}  // namespace tessaly
