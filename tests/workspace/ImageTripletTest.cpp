#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include <opencv2/core.hpp>

#include "support/TestData.h"
#include "workspace/ImageTriplet.h"
#include "workspace/reference/RemoveDuplicatesReference.h"

namespace tessaly {
namespace {

// A forward motion with a turn, seen through two different cameras: the epipolar lines radiate from a
// point inside the image, so that every line angle occurs, and F is far from its (negated) transpose.
std::array<float, 9> RadialF() {
  const cv::Matx33d K1(400, 0, 40, 0, 400, 30, 0, 0, 1), K2(300, 0, 20, 0, 350, 45, 0, 0, 1);
  const double angle = 0.2;
  const cv::Matx33d R(std::cos(angle), 0, std::sin(angle), 0, 1, 0, -std::sin(angle), 0, std::cos(angle));
  const cv::Vec3d t(0.05, 0.1, 1.0);
  const cv::Matx33d tx(0, -t[2], t[1], t[2], 0, -t[0], -t[1], t[0], 0);
  const cv::Matx33d F = K2.inv().t() * tx * R * K1.inv();
  std::array<float, 9> f;
  for (int i = 0; i < 9; ++i) f[i] = static_cast<float>(F(i / 3, i % 3) * 1e4);
  return f;
}

std::array<float, 9> Transposed(const std::array<float, 9>& F) {
  return {F[0], F[3], F[6], F[1], F[4], F[7], F[2], F[5], F[8]};
}

const std::array<float, 27> kZeroT{};

// What a standalone detector with the given matrix finds in the image, with the detection parameters
// the tests below use (scale 2, diameter 9, threshold 5, window radius 4).
FeaturePointList DetectAlone(const GrayImage& image, const std::array<float, 9>& M, int lineSkip, int columnSkip) {
  EpCornerDetector detector(image.Width(), image.Height());
  detector.LoadSource(image);
  detector.SetEpipolarGeometry(M.data());
  FeaturePointList points;
  detector.Detect(points, 2.0f, 9, 5.0f, 4, lineSkip, columnSkip, true);
  return points;
}

TEST(ImageTriplet, SlotsAndDetectors) {
  ImageTriplet workspace;
  EXPECT_EQ(workspace.GetImage(0), nullptr);
  workspace.SetImage(2, test::MakeTexture(30, 20, 1));
  ASSERT_NE(workspace.GetImage(2), nullptr);
  EXPECT_EQ(workspace.GetImage(2)->Width(), 30);
  EXPECT_EQ(workspace.GetEpDetector(0), nullptr);  // image 3 has no detectors, nor made any
  EXPECT_EQ(workspace.GetEpDetector(1), nullptr);
  EXPECT_EQ(workspace.GetEpDetector(2), nullptr);

  workspace.SetImage(0, test::MakeTexture(24, 18, 1));
  workspace.SetImage(1, test::MakeTexture(24, 18, 2));
  EXPECT_EQ(workspace.GetEpDetector(1), nullptr);  // made by the first epipolar-gradient detection
  workspace.DetectEpipolarGradient(2.0f, 9, 60.0f, 4, 5, 1, true);
  ASSERT_NE(workspace.GetEpDetector(1), nullptr);
  EXPECT_EQ(workspace.GetEpDetector(1)->Width(), 24);
  EXPECT_EQ(workspace.GetEpDetector(1)->Height(), 18);
  workspace.SetImage(1, test::MakeTexture(26, 19, 2));  // dropped, and made again for the new size
  EXPECT_EQ(workspace.GetEpDetector(1), nullptr);
  ASSERT_NE(workspace.GetEpDetector(0), nullptr);
  workspace.SetImage(0, test::MakeTexture(26, 19, 1));
  workspace.DetectEpipolarGradient(2.0f, 9, 60.0f, 4, 5, 1, true);
  ASSERT_NE(workspace.GetEpDetector(1), nullptr);
  EXPECT_EQ(workspace.GetEpDetector(1)->Width(), 26);
  workspace.SetImage(1, GrayImage());  // an empty image changes nothing
  EXPECT_EQ(workspace.GetImage(1)->Width(), 26);

  EXPECT_EQ(workspace.GetImage(3), nullptr);
  EXPECT_EQ(workspace.GetImage(-1), nullptr);
  EXPECT_EQ(workspace.GetFeatureList(2), nullptr);
  EXPECT_NE(workspace.GetFeatureList(1), nullptr);
  EXPECT_EQ(workspace.GetMatches(2), nullptr);
  EXPECT_NE(workspace.GetMatches(3), nullptr);
}

TEST(ImageTriplet, NewImageKeepsListsAndMatches) {
  ImageTriplet workspace;
  workspace.SetImage(0, test::MakeTexture(60, 50, 3));
  workspace.SetImage(1, test::MakeTexture(60, 50, 4));
  workspace.DetectHarris(0.5f, 0.5f, 4);
  workspace.AddMatches({Match(1, 2, 3, 4, 5, 6), Match(7, 8, 9, 10, 11, 12)});
  const FeaturePointList list1 = *workspace.GetFeatureList(0), list2 = *workspace.GetFeatureList(1);
  ASSERT_GT(list1.Count(), 0);
  const std::vector<Match> matches = workspace.GetMatches(3)->Records();

  workspace.SetImage(0, test::MakeTexture(40, 30, 5));
  workspace.SetImage(1, test::MakeTexture(40, 30, 6));
  workspace.SetImage(2, test::MakeTexture(40, 30, 7));
  EXPECT_EQ(*workspace.GetFeatureList(0), list1);
  EXPECT_EQ(*workspace.GetFeatureList(1), list2);
  EXPECT_EQ(workspace.GetMatches(3)->Records(), matches);
}

// Image 1's detector works with F, image 2's with F transposed, whether the geometry came before or
// after the image; image 2 is scanned at every line and column whatever skips are asked for.
TEST(ImageTriplet, EpipolarDetectionUsesFAndItsTransposeAndScansImage2Fully) {
  const GrayImage image1 = test::MakeTexture(80, 60, 8), image2 = test::MakeTexture(80, 60, 9);
  const std::array<float, 9> F = RadialF(), Ft = Transposed(F);
  const FeaturePointList expected1 = DetectAlone(image1, F, 5, 3);
  const FeaturePointList expected2 = DetectAlone(image2, Ft, 1, 1);
  ASSERT_GT(expected1.Count(), 0);
  ASSERT_GT(expected2.Count(), 0);
  ASSERT_NE(DetectAlone(image2, F, 1, 1).Points(), expected2.Points()) << "the transpose must matter here";

  ImageTriplet geometryLast;
  geometryLast.SetImage(0, image1);
  geometryLast.SetImage(1, image2);
  geometryLast.SetGeometry(kZeroT.data(), F.data());

  ImageTriplet geometryFirst;
  geometryFirst.SetImage(0, test::MakeTexture(80, 60, 10));
  geometryFirst.SetImage(1, test::MakeTexture(80, 60, 11));
  geometryFirst.SetGeometry(kZeroT.data(), F.data());
  geometryFirst.SetImage(1, image2);  // the new detectors get the installed geometry at once
  geometryFirst.SetImage(0, image1);

  for (ImageTriplet* workspace : {&geometryLast, &geometryFirst}) {
    workspace->DetectEpipolarGradient(2.0f, 9, 5.0f, 4, 5, 3, true);
    EXPECT_EQ(*workspace->GetFeatureList(0), expected1);
    EXPECT_EQ(*workspace->GetFeatureList(1), expected2);
    EXPECT_TRUE(workspace->DerivativesReady());
  }
}

// The path of a corner-detector run (images, geometry, corners, correlation matching, filter) never
// makes an epipolar-gradient detector nor sets up its per-pixel epipolar lines.
TEST(ImageTriplet, CornerRunNeverBuildsAnEpipolarGradientDetector) {
  ImageTriplet workspace;
  workspace.SetImage(0, test::MakeTexture(80, 60, 20));
  workspace.SetImage(1, test::MakeTexture(80, 60, 21));
  workspace.SetImage(2, test::MakeTexture(80, 60, 22));
  const std::array<float, 9> F = RadialF();
  workspace.SetGeometry(kZeroT.data(), F.data());
  workspace.DetectHarris(0.5f, 0.5f, 4);
  ASSERT_GT(workspace.GetFeatureList(0)->Count(), 0);
  workspace.MatchByCorrelation(4, 0.5f, 1.0f, 2);
  workspace.RemoveInconsistentMatches(3, 2, 1.0f);
  workspace.MatchByEpipolarGradient(40.0f, 1.0f, 50.0f, 2.0f, 9, 90.0f);  // refused: no derivatives
  EXPECT_EQ(workspace.GetEpDetector(0), nullptr);
  EXPECT_EQ(workspace.GetEpDetector(1), nullptr);
  EXPECT_FALSE(workspace.DerivativesReady());
}

// A detector made before the geometry gets the lines of the geometry installed later, and of a
// geometry replaced later, at its next detection.
TEST(ImageTriplet, ExistingDetectorsTakeANewGeometryAtTheirNextDetection) {
  const GrayImage image1 = test::MakeTexture(80, 60, 23), image2 = test::MakeTexture(80, 60, 24);
  const std::array<float, 9> F = RadialF(), G = Transposed(RadialF());
  ImageTriplet workspace;
  workspace.SetImage(0, image1);
  workspace.SetImage(1, image2);
  workspace.DetectEpipolarGradient(2.0f, 9, 5.0f, 4, 5, 3, true);
  EXPECT_TRUE(workspace.GetFeatureList(0)->Empty());  // no geometry: no point
  for (const std::array<float, 9>& M : {F, G}) {
    workspace.SetGeometry(kZeroT.data(), M.data());
    EXPECT_TRUE(workspace.DerivativesReady());  // the derivative images do not depend on F
    workspace.DetectEpipolarGradient(2.0f, 9, 5.0f, 4, 5, 3, true);
    EXPECT_EQ(*workspace.GetFeatureList(0), DetectAlone(image1, M, 5, 3));
    EXPECT_EQ(*workspace.GetFeatureList(1), DetectAlone(image2, Transposed(M), 1, 1));
  }
}

TEST(ImageTriplet, EpipolarDetectionWithoutReplaceKeepsHarrisPointsInFront) {
  ImageTriplet workspace;
  workspace.SetImage(0, test::MakeTexture(70, 50, 12));
  workspace.SetImage(1, test::MakeTexture(70, 50, 13));
  const std::array<float, 9> F = RadialF();
  workspace.SetGeometry(kZeroT.data(), F.data());
  workspace.DetectEpipolarGradient(2.0f, 9, 5.0f, 4, 5, 1, true);
  const FeaturePointList epipolar1 = *workspace.GetFeatureList(0), epipolar2 = *workspace.GetFeatureList(1);
  workspace.DetectHarris(0.5f, 0.5f, 4);
  const FeaturePointList harris1 = *workspace.GetFeatureList(0), harris2 = *workspace.GetFeatureList(1);
  ASSERT_GT(harris1.Count(), 0);
  ASSERT_GT(epipolar1.Count(), 0);

  workspace.DetectEpipolarGradient(2.0f, 9, 5.0f, 4, 5, 1, false);
  for (int image = 0; image < 2; ++image) {
    const FeaturePointList& harris = image == 0 ? harris1 : harris2;
    const FeaturePointList& epipolar = image == 0 ? epipolar1 : epipolar2;
    std::vector<FeaturePoint> expected = harris.Points();
    expected.insert(expected.end(), epipolar.begin(), epipolar.end());
    EXPECT_EQ(workspace.GetFeatureList(image)->Points(), expected) << "image " << image + 1;
  }
}

TEST(ImageTriplet, RemoveDuplicateFeaturesKeepsFirstOccurrencesInOrder) {
  ImageTriplet workspace;
  for (auto [x, y] : {std::pair{5, 5}, {5, 5}, {7, 1}, {5, 5}, {7, 1}}) workspace.GetFeatureList(0)->Append(x, y);
  for (auto [x, y] : {std::pair{5, 7}, {7, 5}, {5, 7}}) workspace.GetFeatureList(1)->Append(x, y);
  workspace.RemoveDuplicateFeatures();
  EXPECT_EQ(workspace.GetFeatureList(0)->Points(), (std::vector<FeaturePoint>{{5, 5}, {7, 1}}));
  EXPECT_EQ(workspace.GetFeatureList(1)->Points(), (std::vector<FeaturePoint>{{5, 7}, {7, 5}}));
}

TEST(ImageTriplet, RemoveDuplicateFeaturesMatchesThePlainWalk) {
  std::mt19937 random(42);
  for (int round = 0; round < 50; ++round) {
    // Small coordinate ranges (including negatives) make many repeats; x and y swapped must differ.
    std::uniform_int_distribution<int> coordinate(-3, round % 7 + 1), length(0, 60);
    ImageTriplet workspace;
    std::array<std::vector<FeaturePoint>, 2> lists;
    for (int i = 0; i < 2; ++i) {
      for (int n = length(random); n > 0; --n) {
        lists[i].emplace_back(coordinate(random), coordinate(random));
        workspace.GetFeatureList(i)->Append(lists[i].back());
      }
    }
    workspace.RemoveDuplicateFeatures();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(workspace.GetFeatureList(i)->Points(), reference::RemoveDuplicatesByWalk(lists[i]));
    }
  }
}

TEST(ImageTriplet, OperationsWithoutTheirImagesDoNothing) {
  ImageTriplet workspace;
  workspace.GetFeatureList(0)->Append(1, 1);
  workspace.GetFeatureList(1)->Append(2, 2);
  auto runAll = [&workspace] {
    workspace.DetectHarris(1.0f, 1.0f, 4);
    workspace.DetectEpipolarGradient(2.0f, 9, 60.0f, 4, 5, 1, true);
    workspace.MatchByCorrelation(4, 0.8f, 1.0f, 3);
    workspace.MatchByEpipolarGradient(0.5f, 1.0f, 1.0f, 2.0f, 9, 1.0f);
  };
  runAll();
  workspace.SetImage(0, test::MakeTexture(40, 30, 14));  // image 2 still missing
  runAll();
  EXPECT_EQ(workspace.GetFeatureList(0)->Points(), (std::vector<FeaturePoint>{{1, 1}}));
  EXPECT_EQ(workspace.GetFeatureList(1)->Points(), (std::vector<FeaturePoint>{{2, 2}}));
  EXPECT_EQ(workspace.GetMatches(3)->Count(), 0);
  EXPECT_FALSE(workspace.DerivativesReady());

  // Geometry installed while image 2 has no detector is handed to it when image 2 arrives.
  const std::array<float, 9> F = RadialF();
  workspace.SetGeometry(kZeroT.data(), F.data());
  EXPECT_TRUE(workspace.GeometryKnown());
  const GrayImage image2 = test::MakeTexture(40, 30, 15);
  workspace.SetImage(1, image2);
  workspace.DetectEpipolarGradient(2.0f, 9, 5.0f, 4, 5, 1, true);
  EXPECT_EQ(*workspace.GetFeatureList(1), DetectAlone(image2, Transposed(F), 1, 1));
}

}  // namespace
}  // namespace tessaly
