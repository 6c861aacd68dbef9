#include "evaluation/CameraDecomposition.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <opencv2/core.hpp>

namespace tessaly {

namespace {

// RQ decomposition M = U Q with U upper triangular and Q orthogonal, by Givens rotations (the same
// construction as cv::RQDecomp3x3, kept here so the core does not link calib3d).
void DecomposeRq(const cv::Matx33d& M, cv::Matx33d& U, cv::Matx33d& Q) {
  cv::Matx33d A = M;
  cv::Matx33d Qt = cv::Matx33d::eye();
  // Zero A(2,1), then A(2,0), then A(1,0), each by a rotation applied from the right.
  auto rotate = [&](int i, int j, int row) {
    const double a = A(row, i), b = A(row, j);
    const double r = std::hypot(a, b);
    if (r == 0) return;
    const double c = a / r, s = -b / r;
    cv::Matx33d G = cv::Matx33d::eye();
    G(i, i) = c;
    G(j, j) = c;
    G(i, j) = s;
    G(j, i) = -s;
    A = A * G;
    Qt = Qt * G;
  };
  rotate(2, 1, 2);  // makes A(2,1) zero
  rotate(2, 0, 2);  // makes A(2,0) zero
  rotate(1, 0, 1);  // makes A(1,0) zero
  U = A;
  Q = Qt.t();
}

}  // namespace

std::optional<DecomposedCamera> DecomposeCamera(const ProjectionMatrix& P) {
  cv::Matx33d M;
  cv::Vec3d p4;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) M(r, c) = P[static_cast<size_t>(4 * r + c)];
    p4[r] = P[static_cast<size_t>(4 * r + 3)];
  }
  for (double v : M.val) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  double det = cv::determinant(M);
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  // P is defined up to scale: a negative determinant is the same camera with the other sign.
  if (det < 0) {
    M = -M;
    p4 = -p4;
  }
  cv::Matx33d U, Q;
  DecomposeRq(M, U, Q);
  // Make the diagonal of U positive; D = D^-1 moves the signs into Q. det Q stays +1 since det M > 0.
  cv::Matx33d D = cv::Matx33d::eye();
  for (int i = 0; i < 3; ++i) {
    if (U(i, i) < 0) D(i, i) = -1;
  }
  U = U * D;
  Q = D * Q;
  const double scale = U(2, 2);
  const cv::Matx33d K = U * (1.0 / scale);
  const cv::Vec3d t = K.inv() * (p4 * (1.0 / scale));

  DecomposedCamera camera;
  camera.K = {K(0, 0), K(1, 1), K(0, 2), K(1, 2), K(0, 1)};
  for (int i = 0; i < 9; ++i) camera.R[static_cast<size_t>(i)] = Q.val[i];
  for (int i = 0; i < 3; ++i) camera.t[static_cast<size_t>(i)] = t[i];
  return camera;
}

bool IsPinholeWithoutSkew(const DecomposedCamera& camera, int height, double tolerance, std::string* why) {
  const CameraIntrinsics& K = camera.K;
  std::ostringstream reason;
  if (!(K.fx > 0) || !(K.fy > 0) || !std::isfinite(K.fx) || !std::isfinite(K.fy)) {
    reason << "focal lengths " << K.fx << " and " << K.fy << " are not both positive";
  } else {
    // x = fx X/Z + skew Y/Z + cx with Y/Z = (y - cy) / fy: dropping the skew moves x by skew (y - cy) / fy.
    const double farthestRow = std::max(std::abs(0 - K.cy), std::abs(height - 1 - K.cy));
    const double shift = std::abs(K.skew) * farthestRow / K.fy;
    if (!(shift <= tolerance)) {
      reason << "skew " << K.skew << " moves image points by up to " << shift << " px";
    }
  }
  if (why) *why = reason.str();
  return reason.str().empty();
}

std::array<double, 4> RotationToQuaternion(const std::array<double, 9>& R) {
  auto at = [&](int r, int c) { return R[static_cast<size_t>(3 * r + c)]; };
  std::array<double, 4> q{};
  const double trace = at(0, 0) + at(1, 1) + at(2, 2);
  if (trace > 0) {
    const double s = 0.5 / std::sqrt(trace + 1.0);
    q = {0.25 / s, (at(2, 1) - at(1, 2)) * s, (at(0, 2) - at(2, 0)) * s, (at(1, 0) - at(0, 1)) * s};
  } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
    const double s = 2.0 * std::sqrt(1.0 + at(0, 0) - at(1, 1) - at(2, 2));
    q = {(at(2, 1) - at(1, 2)) / s, 0.25 * s, (at(0, 1) + at(1, 0)) / s, (at(0, 2) + at(2, 0)) / s};
  } else if (at(1, 1) > at(2, 2)) {
    const double s = 2.0 * std::sqrt(1.0 + at(1, 1) - at(0, 0) - at(2, 2));
    q = {(at(0, 2) - at(2, 0)) / s, (at(0, 1) + at(1, 0)) / s, 0.25 * s, (at(1, 2) + at(2, 1)) / s};
  } else {
    const double s = 2.0 * std::sqrt(1.0 + at(2, 2) - at(0, 0) - at(1, 1));
    q = {(at(1, 0) - at(0, 1)) / s, (at(0, 2) + at(2, 0)) / s, (at(1, 2) + at(2, 1)) / s, 0.25 * s};
  }
  double norm = 0;
  for (double v : q) norm += v * v;
  norm = std::sqrt(norm);
  for (double& v : q) v /= norm;
  if (q[0] < 0) {
    for (double& v : q) v = -v;
  }
  return q;
}

std::optional<std::array<double, 9>> QuaternionToRotation(const std::array<double, 4>& q) {
  const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(norm > 0) || !std::isfinite(norm)) return std::nullopt;
  const double w = q[0] / norm, x = q[1] / norm, y = q[2] / norm, z = q[3] / norm;
  return std::array<double, 9>{1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                               2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                               2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
}

ProjectionMatrix ComposeCamera(const DecomposedCamera& camera) {
  const CameraIntrinsics& k = camera.K;
  const double K[9] = {k.fx, k.skew, k.cx, 0, k.fy, k.cy, 0, 0, 1};
  ProjectionMatrix P{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int i = 0; i < 3; ++i) {
        sum += K[3 * r + i] * (c < 3 ? camera.R[static_cast<size_t>(3 * i + c)] : camera.t[static_cast<size_t>(i)]);
      }
      P[static_cast<size_t>(4 * r + c)] = sum;
    }
  }
  return P;
}

}  // namespace tessaly
