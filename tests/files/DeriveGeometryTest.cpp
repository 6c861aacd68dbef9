/*
 * Checks the fundamental matrix F and trifocal tensor T that DeriveGeometry computes from three
 * cameras. One test compares them with fixed values, one rescales the cameras, one transfers
 * projected points through them, and one lists cameras that must be refused. The transfer test
 * builds its cameras and true image points with LookAt, Project and ShiftImage, then hands F and T
 * to Matches, so it covers the element order both sides agree on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "Cameras.h"
#include "files/GeometryFiles.h"
#include "matching/Matches.h"

namespace tessaly {
namespace {

// P1 = [I | 0], P2 = [I | (1, 0, 0)], P3 = [I | (0, 1, 0)]
const ProjectionMatrix kP1{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const ProjectionMatrix kP2{1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0};
const ProjectionMatrix kP3{1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0};

// Takes the camera by value, so the shared constants stay as they are. A non-zero factor leaves
// the projected points unchanged, because it cancels in the division by the third coordinate.
ProjectionMatrix Scaled(ProjectionMatrix P, double s) {
  for (double& v : P) v *= s;
  return P;
}

TEST(DeriveGeometry, CamerasShiftedAlongXAndY) {
  const FileResult<Geometry> g = DeriveGeometry(kP1, kP2, kP3);
  ASSERT_TRUE(g.Ok()) << g.error;
  // F is a non-zero multiple of rows (0, 0, 0), (0, 0, 1), (0, -1, 0).
  const float s = g.value.F[5];
  // F is fixed only up to scale, so element 5 serves as the unit for the others. Without this
  // check an all-zero F would give s = 0 and match every expected element.
  ASSERT_GT(std::fabs(s), 0.1f);
  const float expected[9] = {0, 0, 0, 0, 0, 1, 0, -1, 0};
  for (int n = 0; n < 9; ++n) EXPECT_NEAR(g.value.F[n], s * expected[n], 1e-6f) << "element " << n;

  const TrifocalTensor T{1, -1, 0, 1, 0, 0, 0, 0, 0,   // slice 0
                         0, 0, 0, 1, 0, 0, 0, 0, 0,    // slice 1
                         0, 0, 0, 0, 0, 1, 1, -1, 0};  // slice 2
  EXPECT_EQ(g.value.T, T);
}

TEST(DeriveGeometry, NormalisedByTheLargestSignedElementWhateverTheSignAndScaleOfCamera3) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  ProjectionMatrix P[3] = {kP1, kP2, kP3};
  bool negativeBeyondOne = false;
  for (int trial = 0; trial < 4; ++trial) {
    const FileResult<Geometry> a = DeriveGeometry(P[0], P[1], P[2]);
    // Negation is exact in floating point, so T must come out identical here. Scaling by 3 rounds,
    // so that comparison needs a tolerance. F must match exactly for the negated camera 3, since
    // it relates only images 1 and 2.
    const FileResult<Geometry> b = DeriveGeometry(P[0], P[1], Scaled(P[2], -1.0));
    const FileResult<Geometry> c = DeriveGeometry(P[0], P[1], Scaled(P[2], 3.0));
    ASSERT_TRUE(a.Ok() && b.Ok() && c.Ok());
    EXPECT_EQ(a.value.T, b.value.T);
    for (int n = 0; n < 27; ++n) EXPECT_NEAR(a.value.T[n], c.value.T[n], 1e-5f);
    EXPECT_EQ(a.value.F, b.value.F);
    // Normalised by the largest signed element, not the largest magnitude: the largest is exactly 1,
    // and a negative element of greater magnitude stays below -1. Negating P2 negates every determinant.
    const FileResult<Geometry> flipped = DeriveGeometry(P[0], Scaled(P[1], -1.0), P[2]);
    ASSERT_TRUE(flipped.Ok());
    for (const TrifocalTensor* T : {&a.value.T, &flipped.value.T}) {
      EXPECT_EQ(*std::max_element(T->begin(), T->end()), 1.0f) << "trial " << trial;
      negativeBeyondOne = negativeBeyondOne || *std::min_element(T->begin(), T->end()) < -1.0f;
    }
    // Refilled after the checks, so trial 0 runs on the three fixed cameras and the later trials
    // on random ones.
    for (auto& camera : P) {
      for (double& v : camera) v = u(random);
    }
  }
  // Makes sure the trials really contained a tensor with an element below -1. Otherwise
  // normalising by the largest magnitude could pass unnoticed.
  EXPECT_TRUE(negativeBeyondOne);
}

TEST(DeriveGeometry, TransferThroughTheDerivedTensorLandsOnTheImage3Point) {
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), focal(400.0, 900.0), distance(6.0, 14.0);
  double worst = 0;
  for (int trial = 0; trial < 300; ++trial) {
    ProjectionMatrix P[3];
    for (auto& camera : P) {
      // The z part stays between -1.3 and -0.7 before normalising, which puts the centres on the
      // negative z side, at least 6 from the origin. The scene point then lies in front of the
      // cameras, and the view direction is never parallel to the y axis, where the cross product
      // in LookAt would vanish.
      const test::Vec3 direction = test::Normalized({unit(random), 0.5 * unit(random), -1.0 + 0.3 * unit(random)});
      const double d = distance(random);
      const test::Vec3 centre{d * direction[0], d * direction[1], d * direction[2]};
      camera = test::LookAt(centre, {0.2 * unit(random), 0.2 * unit(random), 0.0}, focal(random), 320, 240);
    }
    const test::Vec3 X{unit(random), unit(random), unit(random)};
    // Shift images 1 and 2 by less than a pixel so that X falls on whole pixels there.
    int pixel[2][2];
    // TransferPoint takes whole pixels, so rounding the inputs would add an error of its own. If X
    // projects to (320.4, 239.7), the pixel is (320, 240) and the image is shifted by (-0.4, 0.3).
    // Image 3 is not shifted; its exact position is the truth to compare with.
    for (int v = 0; v < 2; ++v) {
      const auto p = test::Project(P[v], X);
      pixel[v][0] = static_cast<int>(std::lround(p[0]));
      pixel[v][1] = static_cast<int>(std::lround(p[1]));
      P[v] = test::ShiftImage(P[v], pixel[v][0] - p[0], pixel[v][1] - p[1]);
    }
    const auto truth = test::Project(P[2], X);

    // Must come after the shift, so that F and T belong to the cameras that see X at whole pixels.
    const FileResult<Geometry> g = DeriveGeometry(P[0], P[1], P[2]);
    ASSERT_TRUE(g.Ok()) << g.error;
    Matches matches;
    matches.SetFundamentalMatrix(g.value.F.data());
    matches.SetTrifocalTensor(g.value.T.data());
    int out[2];
    matches.TransferPoint(pixel[0][0], pixel[0][1], pixel[1][0], pixel[1][1], out);
    // Truncation toward zero may take away up to a pixel, and float rounding a little more.
    EXPECT_LT(std::fabs(out[0] - truth[0]), 1.02) << "trial " << trial;
    EXPECT_LT(std::fabs(out[1] - truth[1]), 1.02) << "trial " << trial;
    // The epipolar constraint of F holds for the point pair.
    float line[3];
    matches.EpipolarLine(pixel[0][0], pixel[0][1], line);
    // The distance is squared, so the limit of 1e-2 means a tenth of a pixel.
    EXPECT_LT(Matches::PointLineDistanceSq(pixel[1][0], pixel[1][1], line), 1e-2f) << "trial " << trial;
    worst = std::max({worst, std::fabs(out[0] - truth[0]), std::fabs(out[1] - truth[1])});
  }
  RecordProperty("worst_transfer_error", std::to_string(worst));
}

TEST(DeriveGeometry, RefusesCamerasThatGiveNoUsableGeometry) {
  const ProjectionMatrix kPhoto{755.40800487992203, -70.874761724866588, -260.98230651478838, 1645.1233529904325,
                                -2.7151750960077674, -768.45052805003797, -92.372418847920898, 1228.4114350666005,
                                0.066602516124080205, -0.19425733869523396, -0.97868697304551189, 5.101882239997007};
  const ProjectionMatrix flat{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};      // rank 2
  const ProjectionMatrix oneRow{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};    // every determinant 0
  // 1e100 fits a double but not a float, whose largest value is about 3.4e38. Only camera 3 is
  // scaled, so F is still fine and the tensor is what fails.
  const ProjectionMatrix huge = Scaled(kP3, 1e100);
  // The entries are finite doubles, but a product of two of them, 1e320, is beyond the largest
  // double of about 1.8e308.
  const ProjectionMatrix overflowing = Scaled(kP1, 1e160);
  const double nan = std::nan("");
  const ProjectionMatrix withNan{nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const struct {
    ProjectionMatrix P1, P2, P3;
    const char* message;
  } cases[] = {
      {flat, kP2, kP3, "singular"},
      {Scaled(kP1, 0.0), kP2, kP3, "singular"},
      {kP1, Scaled(kP1, 2.0), kP3, "same centre"},
      // A real camera three times: F comes out as rounding noise, not zero, and is refused the same way.
      {kPhoto, kPhoto, kPhoto, "same centre"},
      {kP1, kP2, oneRow, "no element of the trifocal tensor is positive"},
      {kP1, kP2, huge, "trifocal tensor of the three cameras overflows"},
      {overflowing, kP2, kP3, "too large"},
      {kP1, withNan, kP3, "not finite"},
  };
  for (const auto& c : cases) {
    const FileResult<Geometry> g = DeriveGeometry(c.P1, c.P2, c.P3);
    EXPECT_FALSE(g.Ok()) << c.message;
    // Matching the text as well as the failure shows that a case was refused for its own reason
    // and not by an earlier check.
    EXPECT_NE(g.error.find(c.message), std::string::npos) << g.error;
  }
}

}  // namespace
}  // namespace tessaly
