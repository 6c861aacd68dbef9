#include <gtest/gtest.h>

#include <random>

#include "matching/MatchingScenes.h"
#include "matching/Matches.h"
#include "matching/WindowCorrelation.h"
#include "matching/reference/CorrelationMatchingReference.h"

namespace tessaly {
namespace {

using scenes::Texture;

// Image 2 is image 1 moved right by 10, image 3 image 1 moved left by 10; the points of image 2 are
// those of image 1 moved right by 10.
struct ShiftScene {
  GrayImage image1, image2, image3;
  FeaturePointList list1, list2;
  Matches matches;

  explicit ShiftScene(int width = 120, int height = 90) {
    std::mt19937 random(11);
    image1 = scenes::MakeImage(width, height, Texture::kBlobs, random);
    std::uniform_int_distribution<int> noise(0, 255);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image1.At(x, y) = static_cast<std::uint8_t>((image1.At(x, y) + noise(random)) / 2);
    image2 = scenes::Shifted(image1, 10);
    image3 = scenes::Shifted(image1, -10);
    scenes::SetShiftGeometry(matches, random, 0.0f);
  }
  void Add(int x, int y) {
    list1.Append(x, y);
    list2.Append(x + 10, y);
  }
  std::vector<Match> Run(int r, float t, float e, int s) {
    matches.MatchByCorrelation(image1, image2, image3, list1, list2, r, t, e, s);
    return matches.Records();
  }
};

TEST(MatchByCorrelation, FindsTheShiftedPointsAndRefinesThemInImageThree) {
  ShiftScene scene;
  scene.Add(40, 30);
  scene.Add(60, 50);
  scene.Add(35, 70);
  const std::vector<Match> records = scene.Run(4, 0.5f, 1.0f, 2);
  ASSERT_EQ(records.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const FeaturePoint& p = scene.list1.At(static_cast<int>(k));
    // Image 3 holds the window exactly at x - 10, whatever the transfer's truncation gives.
    EXPECT_EQ(records[k], Match(p.x, p.y, p.x + 10, p.y, p.x - 10, p.y));
  }
  // Running again replaces the records by the same ones.
  EXPECT_EQ(scene.Run(4, 0.5f, 1.0f, 2), records);
}

// Image 3 moved by d against the transfer: with the interior peak required, exactly the records whose
// image-3 best lies on the rim of the +-2 square go, and the others stay as they were.
TEST(MatchByCorrelation, InteriorPeakDropsExactlyTheRimBests) {
  size_t rimTotal = 0;
  for (const int d : {0, 1, -1, 2, -2, 3}) {
    ShiftScene scene;
    scene.image3 = scenes::Shifted(scene.image1, -10 + d);
    for (int y = 20; y < 75; y += 9) scene.Add(30 + y / 3, y);
    const std::vector<Match> all = scene.Run(4, 0.5f, 1.0f, 2);
    scene.matches.MatchByCorrelation(scene.image1, scene.image2, scene.image3, scene.list1, scene.list2, 4, 0.5f,
                                     1.0f, 2, true);
    std::vector<Match> interior, rim;
    for (const Match& m : all) {
      int x3y3[2];
      scene.matches.TransferPoint(m.x[0], m.y[0], m.x[1], m.y[1], x3y3);
      (std::abs(m.x[2] - x3y3[0]) < 2 && std::abs(m.y[2] - x3y3[1]) < 2 ? interior : rim).push_back(m);
    }
    EXPECT_EQ(scene.matches.Records(), interior) << d;
    if (d == 0) {
      EXPECT_EQ(all.size(), 7u);
      EXPECT_EQ(interior, all);
    }
    rimTotal += rim.size();
  }
  EXPECT_GE(rimTotal, 7u);  // the shifts of 2 and more put bests on the rim
}

TEST(MatchByCorrelation, ThresholdsAndRadiiAsTheEdgeCasesStateThem) {
  ShiftScene scene;
  scene.Add(40, 30);
  scene.Add(60, 50);
  int transferred[2];
  scene.matches.TransferPoint(40, 30, 50, 30, transferred);

  EXPECT_TRUE(scene.Run(4, 1.5f, 1.0f, 2).empty());   // no score exceeds 1.5
  EXPECT_TRUE(scene.Run(0, -0.5f, 1.0f, 2).empty());  // single pixels have no contrast
  EXPECT_TRUE(scene.Run(-1, 0.5f, 1.0f, 2).empty());  // negative radii: nothing, and no crash
  EXPECT_TRUE(scene.Run(4, 0.5f, 1.0f, -1).empty());
  EXPECT_TRUE(scene.Run(4, 0.5f, 0.0f, 2).empty());   // no squared distance is below 0

  // s = 0 correlates the transferred point itself.
  const std::vector<Match> unrefined = scene.Run(4, -2.0f, 1.0f, 0);
  ASSERT_EQ(unrefined.size(), 2u);
  EXPECT_EQ(unrefined[0], Match(40, 30, 50, 30, transferred[0], transferred[1]));
}

TEST(MatchByCorrelation, EpipolarDistanceIsComparedSquared) {
  // The epipolar line of (x, y) is the row y; image-2 points one and two rows off.
  ShiftScene scene;
  // e = 4 admits points less than 2 pixels off: one row, not two; the default 1 not even one.
  const struct { int dy; float e; size_t records; } cases[] = {
      {0, 1.0f, 1}, {1, 1.0f, 0}, {1, 4.0f, 1}, {2, 4.0f, 0}, {2, 4.0001f, 1}};
  for (const auto& c : cases) {
    scene.list1 = FeaturePointList();
    scene.list2 = FeaturePointList();
    scene.list1.Append(40, 30);
    scene.list2.Append(50, 30 + c.dy);
    EXPECT_EQ(scene.Run(4, -2.0f, c.e, 2).size(), c.records) << c.dy << " " << c.e;
  }
}

TEST(MatchByCorrelation, ImageThreeBoundsAdmitTheLeftmostAndExcludeTheRightmostWindow) {
  ShiftScene scene;
  const int r = 4, s = 2;
  // Find an image-1 point whose transfer lands on x3 = s + r.
  int x1 = -1, transferred[2] = {0, 0};
  for (int x = 15; x < 40 && x1 < 0; ++x) {
    scene.matches.TransferPoint(x, 40, x + 10, 40, transferred);
    if (transferred[0] == s + r) x1 = x;
  }
  ASSERT_GE(x1, 0);
  scene.Add(x1, 40);
  EXPECT_EQ(scene.Run(r, -2.0f, 1.0f, s).size(), 1u);

  // The same pair with image 3 cut so that x3 = W3 - s - r: the rightmost window column would be W3.
  const int W3 = transferred[0] + s + r;
  GrayImage cut(W3, scene.image3.Height());
  for (int y = 0; y < cut.Height(); ++y)
    for (int x = 0; x < W3; ++x) cut.At(x, y) = scene.image3.At(x, y);
  scene.image3 = cut;
  EXPECT_TRUE(scene.Run(r, -2.0f, 1.0f, s).empty());
  GrayImage wider(W3 + 1, scene.image3.Height());
  for (int y = 0; y < wider.Height(); ++y)
    for (int x = 0; x <= W3; ++x) wider.At(x, y) = x < W3 ? cut.At(x, y) : 0;
  scene.image3 = wider;
  EXPECT_EQ(scene.Run(r, -2.0f, 1.0f, s).size(), 1u);
}

TEST(MatchByCorrelation, MutualBestPartnersOnly) {
  // Two identical image-1 points both prefer the one image-2 point; it keeps the earlier one.
  ShiftScene scene;
  scene.list1.Append(40, 30);
  scene.list1.Append(40, 30);
  scene.list2.Append(50, 30);
  const std::vector<Match> records = scene.Run(4, 0.5f, 1.0f, 2);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].x[0], 40);

  // A score exactly at the threshold does not count: the score of two identical windows, as threshold.
  const WindowStatistics a = ComputeWindowStatistics(scene.image1, 40, 30, 4);
  const WindowStatistics b = ComputeWindowStatistics(scene.image2, 50, 30, 4);
  std::vector<float> wa(81), wb(81);
  ZeroMeanWindow(scene.image1, 40, 30, 4, a.mean, wa.data());
  ZeroMeanWindow(scene.image2, 50, 30, 4, b.mean, wb.data());
  const float exact = CorrelationScore(CrossSum(wa.data(), wb.data(), 81), a.sumSquares, b.sumSquares);
  EXPECT_TRUE(scene.Run(4, exact, 1.0f, 2).empty());
}

TEST(MatchByCorrelation, PointsTooNearTheBorderForTheirWindowTakeNoPart) {
  ShiftScene scene(60, 40);
  // Windows of radius 4 around these would leave image 1 or image 2.
  scene.list1.Append(2, 20);
  scene.list2.Append(12, 20);
  scene.list1.Append(55, 38);
  scene.list2.Append(59, 38);
  scene.list1.Append(-5, 20);
  scene.list2.Append(70, 20);
  EXPECT_TRUE(scene.Run(4, -2.0f, 1e30f, 2).empty());
}

// The shipped matcher against the plain scan, on scenes built to produce ties (repeated points, images
// of a few gray levels or of a repeating tile), tilted epipolar lines and wide bands.
TEST(MatchByCorrelation, SameRecordsAsThePlainScan) {
  const Texture textures[] = {Texture::kBlobs, Texture::kLevels, Texture::kPeriodic};
  const float distances[] = {1.0f, 4.0f, 30.0f, 1e30f};
  const float thresholds[] = {0.5f, 0.0f, -0.9f, 0.95f};
  size_t total = 0;
  for (int trial = 0; trial < 15; ++trial) {
    std::mt19937 random(100 + static_cast<unsigned>(trial));
    const int width = trial == 14 ? 330 : 160 + 20 * (trial % 3), height = trial == 14 ? 300 : 120;
    const Texture texture = textures[trial % 3];
    const GrayImage image1 = scenes::MakeImage(width, height, texture, random);
    const GrayImage image2 = scenes::Shifted(image1, 7);
    GrayImage image3 = scenes::Shifted(image1, -7);
    if (texture == Texture::kLevels) {  // image 3 differs in one pixel of five
      std::uniform_int_distribution<int> pick(0, 4), level(0, 3);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          if (pick(random) == 0) image3.At(x, y) = static_cast<std::uint8_t>(80 * level(random));
    }
    // The last three: a search square wider than one block of scores, large windows, and windows too
    // large for the copied image region.
    const int points = trial == 14 ? 40 : trial >= 12 ? 150 : trial % 4 == 3 ? 300 : 1200;
    FeaturePointList list1 = scenes::RandomPoints(width, height, points, random);
    if (trial == 14) {  // where windows of radius 130 fit
      list1 = FeaturePointList();
      for (int y = 134; y < 168; y += 5)
        for (int x = 140; x < 185; x += 6) list1.Append(x, y);
    }
    const FeaturePointList list2 = scenes::PartnerPoints(list1, width, height, 7, points / 3, random);
    Matches matches;
    scenes::SetShiftGeometry(matches, random, trial % 2 == 0 || trial >= 13 ? 0.0f : 1.0f);
    const int r = trial == 12 ? 2 : trial == 13 ? 12 : trial == 14 ? 130 : 1 + trial % 4;
    const int s = trial == 12 ? 40 : trial % 3;
    const float e = distances[static_cast<size_t>(trial) % 4], t = thresholds[static_cast<size_t>(trial / 3) % 4];
    const std::vector<Match> expected =
        reference::MatchByCorrelation(matches, image1, image2, image3, list1, list2, r, t, e, s);
    matches.MatchByCorrelation(image1, image2, image3, list1, list2, r, t, e, s);
    ASSERT_EQ(matches.Records(), expected) << "trial " << trial;
    total += expected.size();
    const std::vector<Match> interior =
        reference::MatchByCorrelation(matches, image1, image2, image3, list1, list2, r, t, e, s, true);
    matches.MatchByCorrelation(image1, image2, image3, list1, list2, r, t, e, s, true);
    ASSERT_EQ(matches.Records(), interior) << "trial " << trial << " with the interior peak";
  }
  EXPECT_GT(total, 1000u);  // the scenes do produce matches
}

}  // namespace
}  // namespace tessaly
