/*
 * Tests triangulation on synthetic cameras that stand on an arc and face the origin. Ring builds
 * the cameras through LookAt, Project turns a known point into a track of pixel observations, and
 * TriangulateTrack has to recover the point from them. Exact tracks check the position, noisy ones
 * check that refinement does not raise the reprojection error, and unusable input must give an
 * empty result.
 */
#include "sequence/Triangulation.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// A camera K [R | -R C] looking from `centre` at the origin, with a skewed, non-square K so that nothing
// depends on a metric camera.
ProjectionMatrix LookAt(double cx, double cy, double cz) {
  // The centre must not lie on the y axis: there the viewing direction is parallel to `up`, the
  // cross product is zero and the division by its length fails.
  const double c[3] = {cx, cy, cz};
  double f[3] = {-cx, -cy, -cz};
  const double fn = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& v : f) v /= fn;
  const double up[3] = {0, 1, 0};
  double r[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
  const double rn = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  for (double& v : r) v /= rn;
  // Already of unit length, since f and r are perpendicular unit vectors. From (0, 0, 6), f is (0,
  // 0, -1), r is (1, 0, 0) and d is (0, -1, 0), so image y grows downwards.
  const double d[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
  const double K[3][3] = {{800, 3, 360}, {0, 780, 288}, {0, 0, 1}};
  const double* R[3] = {r, d, f};
  ProjectionMatrix P{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += K[i][k] * R[k][j];
      P[static_cast<size_t>(4 * i + j)] = sum;
    }
    double t = 0;
    for (int k = 0; k < 3; ++k) {
      double rc = 0;
      for (int j = 0; j < 3; ++j) rc += R[k][j] * c[j];
      t -= K[i][k] * rc;
    }
    // The fourth column is -K R C, which puts the origin at pixel (360, 288) for every camera
    // built here.
    P[static_cast<size_t>(4 * i + 3)] = t;
  }
  return P;
}

// Cameras 0.17 radians apart at radius 6 about the y axis, each 0.1 higher than the one before, so
// the centres are not in one horizontal plane.
std::vector<ProjectionMatrix> Ring(int count) {
  std::vector<ProjectionMatrix> cameras;
  for (int k = 0; k < count; ++k) {
    const double angle = 0.17 * k;
    cameras.push_back(LookAt(6 * std::sin(angle), 0.4 + 0.1 * k, 6 * std::cos(angle)));
  }
  return cameras;
}

ObservedTrack Project(const std::vector<ProjectionMatrix>& cameras, const std::array<double, 4>& X,
                      std::initializer_list<int> views) {
  ObservedTrack track;
  for (const int v : views) {
    const ProjectionMatrix& P = cameras[static_cast<size_t>(v)];
    double p[3];
    for (int r = 0; r < 3; ++r) {
      p[r] = P[static_cast<size_t>(4 * r)] * X[0] + P[static_cast<size_t>(4 * r + 1)] * X[1] +
             P[static_cast<size_t>(4 * r + 2)] * X[2] + P[static_cast<size_t>(4 * r + 3)] * X[3];
    }
    // p[2] is the depth when X[3] is 1. The test points lie well within the ring's radius, so it
    // stays positive.
    track.push_back({v, p[0] / p[2], p[1] / p[2]});
  }
  return track;
}

TEST(Triangulation, ExactObservationsGiveThePointWithZeroError) {
  const std::vector<ProjectionMatrix> cameras = Ring(6);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
  for (int i = 0; i < 50; ++i) {
    const std::array<double, 4> X = {coordinate(random), coordinate(random), coordinate(random), 1};
    for (const auto& views : {std::initializer_list<int>{0, 1}, {1, 2, 3}, {0, 1, 2, 3, 4, 5}}) {
      const ObservedTrack track = Project(cameras, X, views);
      const std::optional<TriangulatedPoint> point = TriangulateTrack(track, cameras);
      ASSERT_TRUE(point);
      ASSERT_TRUE(point->finite);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(point->X[static_cast<size_t>(c)], X[static_cast<size_t>(c)], 1e-8);
      EXPECT_LT(point->rms, 1e-7);
    }
  }
}

TEST(Triangulation, RefinementLowersTheErrorOfNoisyObservations) {
  const std::vector<ProjectionMatrix> cameras = Ring(5);
  std::mt19937 random(9);
  std::normal_distribution<double> noise(0, 0.7);
  int lower = 0;
  for (int i = 0; i < 40; ++i) {
    ObservedTrack track = Project(cameras, {0.1 * i - 2, 0.3, -0.2, 1}, {0, 1, 2, 3, 4});
    for (Observation& o : track) {
      o.x += noise(random);
      o.y += noise(random);
    }
    const std::optional<TriangulatedPoint> linear = TriangulateTrack(track, cameras, 0);
    const std::optional<TriangulatedPoint> refined = TriangulateTrack(track, cameras);
    ASSERT_TRUE(linear && refined);
    EXPECT_LE(refined->rms, linear->rms + 1e-12);
    // The reported error must belong to the returned point, not to an earlier estimate.
    EXPECT_NEAR(refined->rms, ReprojectionRms(track, cameras, refined->X), 1e-12);
    // Counts only gains above 1e-9, so rounding noise does not pass for an improvement.
    lower += refined->rms < linear->rms - 1e-9;
  }
  EXPECT_GT(lower, 30);  // the linear point is almost never the least-squares one
}

TEST(Triangulation, RefusesWhatCannotBeTriangulated) {
  const std::vector<ProjectionMatrix> cameras = Ring(3);
  EXPECT_FALSE(TriangulateTrack({{0, 100, 100}}, cameras));               // one view
  EXPECT_FALSE(TriangulateTrack({{0, 100, 100}, {3, 120, 100}}, cameras));  // no camera for view 3
  // An all-zero matrix maps every point to (0, 0, 0), which is no pixel, so only one view
  // constrains the point.
  const ProjectionMatrix zero{};
  EXPECT_FALSE(TriangulateTrack({{0, 100, 100}, {1, 120, 100}}, {cameras[0], zero}));
}

}  // namespace
}  // namespace tessaly
