/*
 * Builds projection matrices from known intrinsics, rotation and translation, decomposes them and
 * compares the parts with what went in. The first two tests feed a KnownCamera's matrix to
 * DecomposeCamera and pass the result on to IsPinholeWithoutSkew; the third checks
 * RotationToQuaternion against the half-angle formula. Rotation supplies the input rotations for
 * all three.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "evaluation/CameraDecomposition.h"

namespace tessaly {
namespace {

// K [R | t] with a rotation about a tilted axis, so every element of R takes part.
struct KnownCamera {
  double fx, fy, cx, cy, skew;
  std::array<double, 9> R;
  std::array<double, 3> t;

  ProjectionMatrix Matrix(double scale) const {
    const double K[9] = {fx, skew, cx, 0, fy, cy, 0, 0, 1};
    ProjectionMatrix P{};
    for (size_t r = 0; r < 3; ++r) {
      for (size_t c = 0; c < 4; ++c) {
        double sum = 0;
        for (size_t k = 0; k < 3; ++k) sum += K[3 * r + k] * (c < 3 ? R[3 * k + c] : t[k]);
        P[4 * r + c] = scale * sum;
      }
    }
    return P;
  }
};

std::array<double, 9> Rotation(double angle, std::array<double, 3> axis) {
  // Dividing by the length lets callers write axes such as {1, 2, 3}; a zero axis would divide by
  // zero.
  const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  const double x = axis[0] / n, y = axis[1] / n, z = axis[2] / n, c = std::cos(angle), s = std::sin(angle);
  return {c + x * x * (1 - c),     x * y * (1 - c) - z * s, x * z * (1 - c) + y * s,
          y * x * (1 - c) + z * s, c + y * y * (1 - c),     y * z * (1 - c) - x * s,
          z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)};
}

TEST(CameraDecomposition, RecoversIntrinsicsAndPoseWhateverTheScaleAndSignOfP) {
  const KnownCamera known{812.5, 790.25, 319.5, 241.0, 0.0, Rotation(0.7, {1, 2, 3}), {0.3, -0.2, 5.0}};
  // P is defined only up to a factor. A negative one flips the determinant of the left 3x3 block,
  // yet R must come back as a proper rotation; 1e-4 shrinks that determinant by 1e-12, which must
  // not pass for singular.
  for (double scale : {1.0, -3.5, 1e-4}) {
    const std::optional<DecomposedCamera> camera = DecomposeCamera(known.Matrix(scale));
    ASSERT_TRUE(camera) << scale;
    EXPECT_NEAR(camera->K.fx, known.fx, 1e-8);
    EXPECT_NEAR(camera->K.fy, known.fy, 1e-8);
    EXPECT_NEAR(camera->K.cx, known.cx, 1e-8);
    EXPECT_NEAR(camera->K.cy, known.cy, 1e-8);
    EXPECT_NEAR(camera->K.skew, 0, 1e-8);
    for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(camera->R[i], known.R[i], 1e-12) << scale << " " << i;
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(camera->t[i], known.t[i], 1e-10) << scale << " " << i;
    EXPECT_TRUE(IsPinholeWithoutSkew(*camera, 480, 0.01, nullptr));
  }
  EXPECT_FALSE(DecomposeCamera(ProjectionMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}));  // singular left block
}

TEST(CameraDecomposition, SkewCountsOnlyWhenItMovesImagePointsBeyondTheTolerance) {
  KnownCamera known{800, 800, 320, 240, 0.0, Rotation(0.2, {0, 1, 0}), {0, 0, 4}};
  std::string why;
  // Skew shifts x by skew * (y - cy) / fy, which is largest at the rows farthest from cy, here 240
  // away.
  known.skew = 0.01;  // at most 0.01 * 240 / 800 = 0.003 px
  EXPECT_TRUE(IsPinholeWithoutSkew(*DecomposeCamera(known.Matrix(2)), 480, 0.01, &why)) << why;
  known.skew = 5;  // 1.5 px at the top and bottom rows
  EXPECT_FALSE(IsPinholeWithoutSkew(*DecomposeCamera(known.Matrix(2)), 480, 0.01, &why));
  EXPECT_NE(why.find("skew"), std::string::npos) << why;
}

TEST(CameraDecomposition, QuaternionIsTheRotationsWithNonNegativeW) {
  // A half turn about x and a small turn about a tilted axis, which take different branches.
  for (const auto& [angle, axis] : {std::pair<double, std::array<double, 3>>{3.14159, {1, 0, 0}}, {0.4, {1, -1, 2}}}) {
    const std::array<double, 4> q = RotationToQuaternion(Rotation(angle, axis));
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // Both angles are below pi, so the expected w is already non-negative. For 3.14159 it is only
    // about 1.3e-6, too small to divide by without losing accuracy.
    EXPECT_NEAR(q[0], std::cos(angle / 2), 1e-9);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(q[i + 1], std::sin(angle / 2) * axis[i] / n, 1e-9);
  }
}

}  // namespace
}  // namespace tessaly
