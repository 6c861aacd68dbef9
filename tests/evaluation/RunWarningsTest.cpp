#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "evaluation/RunWarnings.h"

namespace tessaly {
namespace {

// Three cameras of a 640 x 480 image around a scene 5 units away, turned and raised a little (with
// rise 0 and turn 0: moved along the rows only, so that rows are epipolar lines).
Geometry SceneGeometry(double turn, double rise = 1) {
  const double f = 600, cx = 320, cy = 240;
  auto camera = [&](double angle, double tx, double ty) {
    const double c = std::cos(angle), s = std::sin(angle);
    // K [R | t] with R a turn about the y axis.
    const double R[3][4] = {{c, 0, s, tx}, {0, 1, 0, ty}, {-s, 0, c, 5}};
    ProjectionMatrix P{};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 4; ++k) {
        const double row0 = R[0][k], row1 = R[1][k], row2 = R[2][k];
        P[static_cast<size_t>(4 * r + k)] = r == 0 ? f * row0 + cx * row2 : r == 1 ? f * row1 + cy * row2 : row2;
      }
    }
    return P;
  };
  const FileResult<Geometry> g = DeriveGeometry(camera(0, 0, 0), camera(turn, -0.4, 0.05 * rise),
                                             camera(2 * turn, -0.8, 0.12 * rise));
  EXPECT_TRUE(g.Ok()) << g.error;
  return g.value;
}

TEST(RunWarnings, FewPointsNameTheCountOption) {
  EXPECT_FALSE(FewPointsWarning(1, kFewFeaturePoints));
  const std::optional<std::string> few = FewPointsWarning(2, 12);
  ASSERT_TRUE(few);
  EXPECT_NE(few->find("image 2 has only 12"), std::string::npos) << *few;
  EXPECT_NE(few->find("--corners-per-megapixel"), std::string::npos) << *few;
  const std::optional<std::string> file = FewPointsWarning(1, 3, PointSource::Files);
  ASSERT_TRUE(file);
  EXPECT_NE(file->find("image 1 has only 3 feature points in its point file"), std::string::npos) << *file;
  EXPECT_NE(file->find("'detect --corners-per-megapixel'"), std::string::npos) << *file;
}

TEST(RunWarnings, TensorInTheOtherOrderIsNamedAndForeignGeometryToo) {
  const Geometry g = SceneGeometry(0.07);
  EXPECT_LT(TransferDisagreement(g.F, g.T, 640, 480, 640, 480), 0.01);
  EXPECT_FALSE(GeometryWarning(g.F, g.T, true, 640, 480, 640, 480));

  const TrifocalTensor swapped = OtherTensorOrder(g.T);
  EXPECT_EQ(OtherTensorOrder(swapped), g.T);
  const std::optional<std::string> readPvt = GeometryWarning(g.F, swapped, true, 640, 480, 640, 480);
  ASSERT_TRUE(readPvt);
  EXPECT_NE(readPvt->find("F and T disagree"), std::string::npos) << *readPvt;
  EXPECT_NE(readPvt->find("read it with --no-pvt"), std::string::npos) << *readPvt;
  const std::optional<std::string> readStorage = GeometryWarning(g.F, swapped, false, 640, 480, 640, 480);
  ASSERT_TRUE(readStorage);
  EXPECT_NE(readStorage->find("without --no-pvt"), std::string::npos) << *readStorage;
  EXPECT_NE(readStorage->find("\"PVT Tensor\""), std::string::npos) << *readStorage;

  // Cameras moved along the rows: an image-1 line along the rows would transfer nothing, and no
  // warning may come of it.
  const Geometry rows = SceneGeometry(0, 0);
  EXPECT_LT(TransferDisagreement(rows.F, rows.T, 640, 480, 640, 480), 0.01);
  EXPECT_FALSE(GeometryWarning(rows.F, rows.T, true, 640, 480, 640, 480));

  // T of other cameras agrees in neither order.
  const std::optional<std::string> foreign = GeometryWarning(g.F, SceneGeometry(-0.2).T, true, 640, 480, 640, 480);
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->find("--no-pvt"), std::string::npos) << *foreign;
  EXPECT_NE(foreign->find("same cameras"), std::string::npos) << *foreign;
}

TEST(RunWarnings, CamerasThatOnlyShiftAgreeWhateverTheirBaselines) {
  // Cameras K [I | -c] moved within their common image plane: every epipole lies at infinity, and the
  // 1-3 baseline (3, 6) is 45 degrees from the 1-2 baseline (6, 2), so one of the two image-1 lines at
  // 45 degrees to the epipolar line passes through view 3's epipole at every grid point.
  const double shifts[3][2] = {{0, 0}, {6, 2}, {3, 6}};
  std::array<ProjectionMatrix, 3> P{};
  for (int k = 0; k < 3; ++k) {
    const double f = 500;
    P[static_cast<size_t>(k)] = {f, 0, 0, -f * shifts[k][0], 0, f, 0, -f * shifts[k][1], 0, 0, 1, 0};
  }
  const FileResult<Geometry> g = DeriveGeometry(P[0], P[1], P[2]);
  ASSERT_TRUE(g.Ok()) << g.error;
  EXPECT_LT(TransferDisagreement(g.value.F, g.value.T, 160, 120, 160, 120), 0.01);
  EXPECT_FALSE(GeometryWarning(g.value.F, g.value.T, true, 160, 120, 160, 120));
}

TEST(RunWarnings, NoMatchesSayWhichStepLostThem) {
  const struct {
    int points1, points2, before, after;
    PointSource source;
    const char* says;
  } cases[] = {
      {0, 40, 0, 0, PointSource::Detection, "the detection found no feature points in image 1"},
      {40, 0, 0, -1, PointSource::Detection, "no feature points in image 2"},
      {40, 0, 0, -1, PointSource::Files, "the point file of image 2 gives no feature points"},
      {40, 50, 0, 0, PointSource::Detection, "the matcher paired none of the 40 and 50"},
      {40, 50, 0, -1, PointSource::Files, "the matcher paired none"},
      {40, 50, 7, 0, PointSource::Detection, "filter removed all 7"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> warning = NoMatchWarning(c.points1, c.points2, c.before, c.after, c.source);
    ASSERT_TRUE(warning) << c.says;
    EXPECT_NE(warning->find(c.says), std::string::npos) << *warning;
  }
  EXPECT_FALSE(NoMatchWarning(40, 50, 7, 3));
  EXPECT_FALSE(NoMatchWarning(40, 50, 7, -1));
}

TEST(RunWarnings, FewMatchesOfManyPointsPointAtTheOrderOfTheViews) {
  const struct {
    int points1, points2, matches;
    bool warned;
  } cases[] = {
      {31457, 30211, 115, true},  // cameras in the wrong order
      {1001, 5000, 10, true},      // under 1 % of the image with fewer points
      {1001, 5000, 11, false},
      {1000, 5000, 1, false},      // too few points to judge
      {5000, 5000, 0, false},      // 0 matches: NoMatchWarning's
  };
  for (const auto& c : cases) {
    const std::optional<std::string> text = FewMatchesWarning(c.points1, c.points2, c.matches);
    EXPECT_EQ(text.has_value(), c.warned) << c.points1 << " " << c.points2 << " " << c.matches;
  }
  EXPECT_EQ(*FewMatchesWarning(31457, 30211, 115),
            "only 115 matches of 31457 and 30211 feature points (under 1 %): check the order of the cameras or the "
            "images");
}

}  // namespace
}  // namespace tessaly
