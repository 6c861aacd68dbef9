/*
 * Tests a generated scene for which the right correspondences are known. A seed fixes the scene,
 * its cameras render the views, and ComputeTruth gives for pixels of image 1 their positions in
 * images 2 and 3, which are checked here against geometry derived from the camera matrices. The
 * last tests write a TruthMap to a temporary directory, read it back, and try files that are not
 * one.
 */
#include "evaluation/SyntheticScene.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "imaging/ImageCodecs.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

// The sizes are compared first because memcmp reads a.Width() bytes from a row of each image.
bool SamePixels(const GrayImage& a, const GrayImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), static_cast<size_t>(a.Width())) != 0) return false;
  }
  return true;
}

TEST(SyntheticScene, SameSeedRendersTheSamePixelsAndAnotherSeedDoesNot) {
  // The scene again is a separate object, so equal pixels must come from the seed and not from
  // shared state. All three are rendered through the same cameras, which leaves the scene itself
  // as the only difference.
  const SyntheticScene scene(7), again(7), other(8);
  const auto cameras = scene.Cameras(96, 72);
  for (int view = 0; view < 3; ++view) {
    EXPECT_TRUE(SamePixels(scene.Render(cameras[view], 96, 72, view), again.Render(cameras[view], 96, 72, view)));
  }
  EXPECT_FALSE(SamePixels(scene.Render(cameras[0], 96, 72, 0), other.Render(cameras[0], 96, 72, 0)));
}

// The truth is what the cameras say: x3 is where the scene point triangulated from x1 and the true x2
// projects, and the true x2 lies on the epipolar line of x1.
TEST(SyntheticScene, TruthAgreesWithTheCameras) {
  constexpr int kWidth = 160, kHeight = 120;
  const SyntheticScene scene(1);
  const auto cameras = scene.Cameras(kWidth, kHeight);
  const TruthMap truth = scene.ComputeTruth(cameras, kWidth, kHeight);
  const ProjectionMatrix P1 = cameras[0].Matrix(), P2 = cameras[1].Matrix(), P3 = cameras[2].Matrix();
  const auto F = FundamentalFromCameras(P1, P2);
  ASSERT_TRUE(F);

  int checked = 0;
  // A step of 7 samples 23 columns and 18 rows, 414 pixels. Those without truth are skipped, so
  // the count of more than 200 below keeps the test from passing with hardly anything checked.
  for (int y = 0; y < kHeight; y += 7) {
    for (int x = 0; x < kWidth; x += 7) {
      ImagePoint in2, in3;
      if (!truth.Get(x, y, in2, in3)) continue;
      const ImagePoint in1{static_cast<double>(x), static_cast<double>(y)};
      EXPECT_LT(EpipolarDistance(*F, in1, in2), 0.05) << x << "," << y;
      // An error of x2 along the epipolar line passes the distance check above, but it changes the
      // triangulated depth and so shows up here as a shift in image 3.
      const auto projected = Project(P3, TriangulateLinear(P1, P2, in1, in2));
      ASSERT_TRUE(projected);
      EXPECT_LT(std::hypot(projected->x - in3.x, projected->y - in3.y), 0.1) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
  // Views overlap widely, but the edges of image 1 and the shadows of the objects have no truth.
  EXPECT_GT(truth.KnownCount(), kWidth * kHeight / 2);
  EXPECT_LT(truth.KnownCount(), kWidth * kHeight);
}

TEST(SyntheticScene, CamerasProjectThroughTheirMatrix) {
  const SyntheticScene scene(1);
  const auto cameras = scene.Cameras(640, 480);
  const Vec3 point{0.3, -0.2, 0.5};
  for (const PinholeCamera& camera : cameras) {
    ImagePoint direct;
    ASSERT_TRUE(camera.ProjectPoint(point, direct));
    const auto viaMatrix = Project(camera.Matrix(), {point.x, point.y, point.z, 1});
    ASSERT_TRUE(viaMatrix);
    EXPECT_NEAR(viaMatrix->x, direct.x, 1e-9);
    EXPECT_NEAR(viaMatrix->y, direct.y, 1e-9);
    EXPECT_GT(direct.x, 0);
    EXPECT_LT(direct.x, 640);
  }
}

TEST(TruthMap, KeepsPositionsToA64thOfAPixelThroughItsFile) {
  TruthMap map(5, 3);
  // The positions lie in images 2 and 3, so 1999.9 is valid in a 5 x 3 map. The coordinate 0.0
  // must not be mistaken for a pixel without truth.
  map.Set(1, 2, {12.34, 0.0}, {4.99, 1999.9});
  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(map.Write(dir.File("truth.png"), &error)) << error;
  const FileResult<TruthMap> read = TruthMap::Read(dir.File("truth.png"));
  ASSERT_TRUE(read.Ok()) << read.error;
  EXPECT_EQ(read.value.Width(), 5);
  EXPECT_EQ(read.value.Height(), 3);
  EXPECT_EQ(read.value.KnownCount(), 1);
  ImagePoint a, b;
  ASSERT_TRUE(read.value.Get(1, 2, a, b));
  EXPECT_NEAR(a.x, 12.34, 1.0 / 64);
  EXPECT_NEAR(a.y, 0.0, 1.0 / 64);
  EXPECT_NEAR(b.x, 4.99, 1.0 / 64);
  EXPECT_NEAR(b.y, 1999.9, 1.0 / 64);
  // The set pixel with x and y exchanged, which must be unknown; the next two lie just outside the
  // map, where Get must return false.
  EXPECT_FALSE(read.value.Get(2, 1, a, b));
  EXPECT_FALSE(read.value.Get(5, 0, a, b));
  EXPECT_FALSE(read.value.Get(-1, 0, a, b));
}

TEST(TruthMap, RefusesFilesThatAreNotATruthMap) {
  test::TempDir dir;
  test::SaveGray(GrayImage::Zeros(8, 8), dir.File("gray8.png"));
  test::WriteText(dir.File("text.png"), "not a picture");
  // A map's planes in another format, named as a PNG: no decoder but the PNG one may see the file.
  const cv::Mat planes(12, 5, CV_16UC1, cv::Scalar(0));
  std::vector<unsigned char> tiff;
  ASSERT_TRUE(EncodeImage(".tiff", planes, tiff));
  test::WriteText(dir.File("tiff.png"), std::string(tiff.begin(), tiff.end()));
  // The file missing.png is never written and covers the failure to open; the others exist and
  // must be refused for their content. The error has to name the file in each case.
  for (const std::string name : {"missing.png", "gray8.png", "text.png", "tiff.png"}) {
    const FileResult<TruthMap> read = TruthMap::Read(dir.File(name));
    EXPECT_FALSE(read.Ok()) << name;
    EXPECT_NE(read.error.find(name), std::string::npos) << read.error;
  }
}

}  // namespace
}  // namespace tessaly
