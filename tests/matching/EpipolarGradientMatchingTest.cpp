#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "matching/EpipolarGradientCost.h"
#include "matching/EpipolarGradientLanes.h"
#include "matching/MatchingScenes.h"
#include "matching/Matches.h"
#include "matching/reference/EpipolarGradientMatchingReference.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using scenes::Texture;

GrayImage Filled(int width, int height, std::uint8_t value) {
  GrayImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.At(x, y) = value;
  return image;
}

std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Central differences: enough to give the matcher gradients that follow the image's edges.
void Derivatives(const GrayImage& image, FloatImage& ix, FloatImage& iy) {
  ix = FloatImage::Zeros(image.Width(), image.Height());
  iy = FloatImage::Zeros(image.Width(), image.Height());
  for (int y = 1; y + 1 < image.Height(); ++y) {
    for (int x = 1; x + 1 < image.Width(); ++x) {
      ix.At(x, y) = static_cast<float>(image.At(x + 1, y) - image.At(x - 1, y));
      iy.At(x, y) = static_cast<float>(image.At(x, y + 1) - image.At(x, y - 1));
    }
  }
}

TEST(BuildGradientKernels, SymmetricPositionsAndSinglePrecisionWeights) {
  for (int n : {9, 8, 1}) {
    std::vector<float> kx, ky;
    BuildGradientKernels(2.0f, n, kx, ky);
    ASSERT_EQ(kx.size(), static_cast<size_t>(n * n));
    const int u0 = -((n - 1) / 2);  // -4 for 9, -3 for 8
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const float u = static_cast<float>(u0 + i), v = static_cast<float>(u0 + j);
        const float e = std::exp(-0.25f * (u * u + v * v));
        EXPECT_EQ(kx[static_cast<size_t>(j * n + i)], e * (-0.25f * u)) << n << " " << i << " " << j;
        EXPECT_EQ(ky[static_cast<size_t>(i * n + j)], kx[static_cast<size_t>(j * n + i)]);  // the transpose
      }
    }
  }
  std::vector<float> kx{1.0f}, ky{1.0f};
  BuildGradientKernels(2.0f, 0, kx, ky);
  EXPECT_TRUE(kx.empty() && ky.empty());
}

TEST(EpipolarGradientCost, ImageThreeGradientSumsColumnsOuterRowsInnerInSinglePrecision) {
  // gx = sum over i (outer), j (inner) of pixel(x3 - h + i, y3 - h + j) * kernelX[j n + i], each partial
  // sum a float; summing rows outer would round differently at some of these points.
  std::mt19937 random(41);
  const GrayImage image3 = scenes::MakeImage(40, 30, Texture::kLevels, random);
  const int n = 9, h = 4;
  std::vector<float> kx, ky;
  BuildGradientKernels(1.3f, n, kx, ky);
  GradientCostInputs in;
  in.image3 = &image3;
  in.kernelX = kx.data();
  in.kernelY = ky.data();
  in.kernelSize = n;
  std::vector<FeaturePoint> points;
  for (int y = h; y < 30 - h; ++y)
    for (int x = h; x < 40 - h; x += 3) points.emplace_back(x, y);
  std::vector<float> gx(points.size()), gy(points.size());
  ImageThreeGradients(in, points.data(), static_cast<int>(points.size()), gx.data(), gy.data());
  int orderMatters = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    const FeaturePoint& p = points[k];
    float sx = 0.0f, sy = 0.0f, rowsOuter = 0.0f;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const float pixel = image3.At(p.x - h + i, p.y - h + j);
        sx += pixel * kx[static_cast<size_t>(j * n + i)];
        sy += pixel * ky[static_cast<size_t>(j * n + i)];
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) rowsOuter += image3.At(p.x - h + i, p.y - h + j) * kx[static_cast<size_t>(j * n + i)];
    float one[2];
    ImageThreeGradient(in, p, one[0], one[1]);
    ASSERT_EQ(one[0], sx) << p.x << " " << p.y;
    ASSERT_EQ(one[1], sy) << p.x << " " << p.y;
    ASSERT_EQ(gx[k], sx) << p.x << " " << p.y;
    ASSERT_EQ(gy[k], sy) << p.x << " " << p.y;
    orderMatters += rowsOuter != sx ? 1 : 0;
  }
  EXPECT_GT(orderMatters, 0);
}

TEST(EpipolarGradientCost, BatchedGradientsEqualOnePointAtATimeWithAndWithoutWideLanes) {
  // Kernel sides below, at and above the eight-pixel loads and the wide path's limit; point counts that
  // leave spare lanes; windows against every image border.
  std::mt19937 random(43);
  const GrayImage image3 = scenes::MakeImage(45, 37, Texture::kLevels, random);
  struct Case {
    int n, count;
  };
  for (const Case c : {Case{1, 3}, Case{2, 8}, Case{7, 9}, Case{8, 17}, Case{9, 30}, Case{11, 5}, Case{16, 23},
                       Case{17, 12}}) {
    SCOPED_TRACE(c.n);
    std::vector<float> kx, ky;
    BuildGradientKernels(0.9f, c.n, kx, ky);
    GradientCostInputs in;
    in.image3 = &image3;
    in.kernelX = kx.data();
    in.kernelY = ky.data();
    in.kernelSize = c.n;
    const int h = (c.n - 1) / 2;
    std::uniform_int_distribution<int> px(h, 45 - c.n + h), py(h, 37 - c.n + h);
    std::vector<FeaturePoint> points = {FeaturePoint(h, h), FeaturePoint(45 - c.n + h, 37 - c.n + h)};
    while (static_cast<int>(points.size()) < c.count) points.emplace_back(px(random), py(random));
    for (const bool wide : {false, true}) {
      std::vector<float> gx(points.size()), gy(points.size());
      ImageThreeGradients(in, points.data(), c.count, gx.data(), gy.data(), wide);
      for (int k = 0; k < c.count; ++k) {
        float one[2];
        ImageThreeGradient(in, points[static_cast<size_t>(k)], one[0], one[1]);
        ASSERT_EQ(Bits(gx[static_cast<size_t>(k)]), Bits(one[0])) << wide << " " << k;
        ASSERT_EQ(Bits(gy[static_cast<size_t>(k)]), Bits(one[1])) << wide << " " << k;
      }
    }
  }
}

TEST(EdgeSideDifference, HorizontalEdgeSplitsTheWindowTwentyOneToTwentyEight) {
  // Rows of the window hold 10 (dy + 3): side H (dy 1..3) has mean 50, side L (dy -3..0) mean 15.
  GrayImage ramp(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ramp.At(x, y) = static_cast<std::uint8_t>(10 * (y - 7));
  const FeaturePoint p(10, 10);
  // The row on the line (v = 0) belongs to L: the bound is 0.7 on both sides, not -0.7 for L.
  const EdgeSideMeans sides = MeasureEdgeSides(ramp, p, 0.0, 1.0);
  EXPECT_EQ(sides.high, 50.0);
  EXPECT_EQ(sides.low, 15.0);
  const GrayImage flat = Filled(20, 20, 0);
  // Against a flat window the sides pair crosswise: max(|50 - 0|, |15 - 0|).
  EXPECT_EQ(EdgeSideDifference(ramp, p, 0.0, 1.0, flat, p, 0.0, 1.0), 50.0);
  EXPECT_EQ(EdgeSideDifference(flat, p, 0.0, 1.0, ramp, p, 0.0, 1.0), 50.0);
  // Identical windows with the same gradient.
  EXPECT_EQ(EdgeSideDifference(ramp, p, 0.0, 1.0, ramp, p, 0.0, 1.0), 0.0);
}

TEST(EdgeSideDifference, SidesInLanesEqualTheColumnByColumnMeasure) {
  // Random gradients, and those that put a pixel exactly on the split (v = 0.7 at -7 / 10 and
  // -13 / 10), none on one side, or leave the slope infinite or not a number; windows against every
  // image border.
  std::mt19937 random(45);
  const GrayImage image = scenes::MakeImage(23, 19, Texture::kBlobs, random);
  std::uniform_int_distribution<int> px(3, 19), py(3, 15);
  std::uniform_real_distribution<double> component(-300.0, 300.0);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::pair<double, double>> gradients = {{0.0, 1.0}, {1.0, 0.0},  {0.0, 0.0},   {1.0, -10.0},
                                                      {7.0, 10.0}, {-0.3, 1.0}, {inf, 1.0},  {1.0, inf},
                                                      {nan, 1.0}, {-5.0, 1e-300}, {-7.0, 10.0}, {-13.0, 10.0},
                                                      {-1.0, 0.0}};
  while (gradients.size() < 400) gradients.emplace_back(component(random), component(random));
  int index = 0;
  for (const auto& [a, b] : gradients) {
    const FeaturePoint p = index == 0   ? FeaturePoint(3, 3)
                           : index == 1 ? FeaturePoint(19, 15)
                                        : FeaturePoint(px(random), py(random));
    ++index;
    const EdgeSideMeans expected = MeasureEdgeSides(image, p, a, b);
    for (const bool wide : {false, true}) {
      const EdgeSideMeans sides = MeasureEdgeSidesWide(image, p, a, b, wide);
      ASSERT_EQ(std::isnan(sides.high), std::isnan(expected.high)) << a << " " << b << " " << wide;
      ASSERT_EQ(std::isnan(sides.low), std::isnan(expected.low)) << a << " " << b << " " << wide;
      if (!std::isnan(expected.high)) {
        ASSERT_EQ(sides.high, expected.high) << a << " " << b << " " << wide;
      }
      if (!std::isnan(expected.low)) {
        ASSERT_EQ(sides.low, expected.low) << a << " " << b << " " << wide;
      }
    }
  }
}

TEST(EdgeSideDifference, ContrastReversalPairsTheSidesCrosswise) {
  GrayImage step(20, 20), reversed(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      step.At(x, y) = y > 10 ? 200 : 100;
      reversed.At(x, y) = y > 10 ? 100 : 200;
    }
  const FeaturePoint p(10, 10);
  EXPECT_EQ(EdgeSideDifference(step, p, 0.0, 1.0, reversed, p, 0.0, -1.0), 0.0);
  // The same edge with the same polarity but another level on one side.
  GrayImage brighter = step;
  for (int y = 11; y < 20; ++y)
    for (int x = 0; x < 20; ++x) brighter.At(x, y) = 250;
  EXPECT_EQ(EdgeSideDifference(step, p, 0.0, 1.0, brighter, p, 0.0, 1.0), 50.0);
  // No gradient: every v is undefined, so is the difference.
  EXPECT_TRUE(std::isnan(EdgeSideDifference(step, p, 0.0, 0.0, step, p, 0.0, 1.0)));
}

TEST(EpipolarGradientCost, AngleDifferenceFoldsWithTheFixedConstants) {
  EXPECT_EQ(FoldedAngleDifference(2.0, 0.0), 3.14159 - 2.0);
  EXPECT_GT(90.0 * FoldedAngleDifference(2.0, 0.0), 40.0);
  EXPECT_EQ(FoldedAngleDifference(0.0, -1.570795), 1.570795);  // not above 1.570795: kept
  EXPECT_EQ(FoldedAngleDifference(-0.5, 0.25), 0.75);
  EXPECT_TRUE(std::isnan(Larger(std::nan(""), 1.0)));
  EXPECT_TRUE(std::isnan(Larger(1.0, std::nan(""))));
  EXPECT_EQ(Larger(1.0, 2.0), 2.0);
}

TEST(EpipolarGradientCost, AngleTermUsesTheLineTransferredWithImage1OnTheSecondIndexImage2OnTheThird) {
  // L_i = sum over j, k of l1_j l2_k T(i, j, k) with the edge lines l = (s, -1, b) of images 1 and 2.
  std::mt19937 random(8);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<double> tensor(18);
    for (double& t : tensor) t = unit(random);
    const EdgeLine line1{3.0 * unit(random), 50.0 * unit(random)}, line2{3.0 * unit(random), 50.0 * unit(random)};
    const float gx = static_cast<float>(unit(random)), gy = static_cast<float>(unit(random));
    const double l1[3] = {line1.s, -1.0, line1.b}, l2[3] = {line2.s, -1.0, line2.b};
    double L[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) L[i] += l1[j] * l2[k] * tensor[static_cast<size_t>(9 * i + 3 * j + k)];
    GradientCostInputs in;
    in.tensor = tensor.data();
    in.weightRatio = 90.0f;
    const double expected = 90.0 * FoldedAngleDifference(std::atan(double(gx) / gy), std::atan(L[0] / L[1]));
    EXPECT_NEAR(AngleTerm(in, line1, line2, gx, gy), expected, 1e-4) << "trial " << trial;
  }
}

// A scene where image 3 is flat, so that every candidate costs 1e9 (gradient too weak).
struct FlatThreeScene {
  GrayImage image1, image2, image3;
  FloatImage ix1, iy1, ix2, iy2;
  FeaturePointList list1, list2;
  Matches matches;

  explicit FlatThreeScene(int width3 = 100) {
    std::mt19937 random(5);
    image1 = scenes::MakeImage(120, 90, Texture::kBlobs, random);
    image2 = scenes::Shifted(image1, 10);
    image3 = Filled(width3, 90, 77);
    Derivatives(image1, ix1, iy1);
    Derivatives(image2, ix2, iy2);
    scenes::SetShiftGeometry(matches, random, 0.0f);
  }
  std::vector<Match> Run(float threshold, int n = 9) {
    matches.MatchByEpipolarGradient(image1, image2, image3, ix1, iy1, ix2, iy2, list1, list2, threshold, 1.0f,
                                    50.0f, 2.0f, n, 90.0f);
    return matches.Records();
  }
};

TEST(MatchByEpipolarGradient, BestCostEqualToTheThresholdAddsNoMatch) {
  FlatThreeScene scene;
  scene.list1.Append(40, 30);
  scene.list2.Append(50, 30);
  scene.list2.Append(49, 30);
  EXPECT_TRUE(scene.Run(1e9f).empty());
  // Just above it, the first of the equal-cost candidates is taken.
  const std::vector<Match> records = scene.Run(std::nextafter(1e9f, 2e9f));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].x[1], 50);
  EXPECT_TRUE(scene.Run(40.0f).empty());
}

TEST(MatchByEpipolarGradient, ImageThreeBoundsForTheKernelWindow) {
  // Image 3 of width 100: with n = 9, x3 = 4 and x3 = 95 are admitted, 3 and 96 not. With n = 8 the
  // kernel reaches one column further right, so x3 = 96 passes the bounds test of h = 3 but its
  // window would leave the image: not scored.
  FlatThreeScene scene(100);
  const float accept = 2e9f;
  for (const auto& c : {std::pair<int, int>{9, 4}, {9, 95}, {9, 3}, {9, 96}, {8, 95}, {8, 96}, {8, 3}}) {
    const int n = c.first, wanted = c.second;
    // An image-1 point at x with partner at x + dx transfers to about x - dx.
    bool found = false;
    for (int x1 = 20; x1 < 100 && !found; ++x1) {
      for (int x2 = 4; x2 < 116 && !found; ++x2) {
        int out[2];
        scene.matches.TransferPoint(x1, 40, x2, 40, out);
        if (out[0] != wanted || out[1] != 40) continue;
        found = true;
        scene.list1 = FeaturePointList();
        scene.list2 = FeaturePointList();
        scene.list1.Append(x1, 40);
        scene.list2.Append(x2, 40);
      }
    }
    ASSERT_TRUE(found) << wanted;
    const bool admitted = n == 9 ? (wanted >= 4 && wanted <= 95) : (wanted >= 3 && wanted <= 95);
    EXPECT_EQ(scene.Run(accept, n).size(), admitted ? 1u : 0u) << "n " << n << " x3 " << wanted;
  }
}

TEST(MatchByEpipolarGradient, PointsWhoseWindowsLeaveTheirImagesAreSkipped) {
  FlatThreeScene scene;
  scene.list1.Append(2, 30);   // 7x7 window leaves image 1
  scene.list2.Append(12, 30);
  scene.list1.Append(40, 88);  // and here image 2's
  scene.list2.Append(50, 88);
  scene.list1.Append(-3, 30);
  scene.list2.Append(130, 30);
  EXPECT_TRUE(scene.Run(2e9f).empty());
}

TEST(MatchByEpipolarGradient, KernelsAreRebuiltAtEachRunsSize) {
  FlatThreeScene scene;
  scene.list1.Append(40, 30);
  scene.list2.Append(50, 30);
  scene.Run(40.0f, 9);
  EXPECT_EQ(scene.matches.KernelSize(), 9);
  EXPECT_EQ(scene.matches.KernelX().size(), 81u);
  scene.Run(40.0f, 5);
  std::vector<float> kx, ky;
  BuildGradientKernels(2.0f, 5, kx, ky);
  EXPECT_EQ(scene.matches.KernelSize(), 5);
  EXPECT_EQ(scene.matches.KernelX(), kx);
  EXPECT_EQ(scene.matches.KernelY(), ky);
  EXPECT_TRUE(scene.Run(2e9f, 0).empty());  // no kernel, no match
  EXPECT_EQ(scene.matches.KernelSize(), 0);
}

TEST(MatchByEpipolarGradient, FindsTheShiftedPointsOnATexturedTriplet) {
  // Image 2 moved right by 8; the transfer of (x, y), (x + 8, y) truncates to x - 9, where image 3 has
  // the point.
  const GrayImage image1 = test::MakeTexture(160, 120, 9);
  const GrayImage image2 = scenes::Shifted(image1, 8), image3 = scenes::Shifted(image1, -9);
  FloatImage ix1, iy1, ix2, iy2;
  Derivatives(image1, ix1, iy1);
  Derivatives(image2, ix2, iy2);
  FeaturePointList list1, list2;
  for (int y = 20; y < 100; y += 3)
    for (int x = 30; x < 120; x += 3) {
      if (std::abs(ix1.At(x, y)) + std::abs(iy1.At(x, y)) < 20.0f) continue;  // edges only
      list1.Append(x, y);
      list2.Append(x + 8, y);
    }
  Matches matches;
  std::mt19937 random(9);
  scenes::SetShiftGeometry(matches, random, 0.0f);
  matches.MatchByEpipolarGradient(image1, image2, image3, ix1, iy1, ix2, iy2, list1, list2, 40.0f, 1.0f, 5.0f,
                                  2.0f, 9, 90.0f);
  int right = 0;
  for (const Match& m : matches) right += m.x[1] == m.x[0] + 8 && m.x[2] == m.x[0] - 9 ? 1 : 0;
  EXPECT_GT(right, list1.Count() / 3) << list1.Count();
  EXPECT_GE(right, matches.Count() * 3 / 4) << matches.Count();
}

TEST(MatchByEpipolarGradient, SameRecordsAsThePlainScan) {
  const Texture textures[] = {Texture::kBlobs, Texture::kLevels, Texture::kPeriodic};
  const float thresholds[] = {40.0f, 2e9f, 10.0f, 150.0f};
  const float gradients[] = {50.0f, 0.0f, 5.0f, 500.0f};
  const float distances[] = {1.0f, 4.0f, 40.0f, 1e30f};
  size_t total = 0;
  for (int trial = 0; trial < 16; ++trial) {
    std::mt19937 random(900 + static_cast<unsigned>(trial));
    const int width = 150, height = 110;
    const Texture texture = textures[trial % 3];
    const GrayImage image1 = scenes::MakeImage(width, height, texture, random);
    const GrayImage image2 = scenes::Shifted(image1, 6);
    const GrayImage image3 = trial % 4 == 1 ? scenes::MakeImage(width - 20, height, texture, random)
                                            : scenes::Shifted(image1, -6);
    FloatImage ix1, iy1, ix2, iy2;
    Derivatives(image1, ix1, iy1);
    Derivatives(image2, ix2, iy2);
    const float e = distances[static_cast<size_t>(trial / 2) % 4];
    const int points = e > 100.0f ? 250 : trial % 4 == 3 ? 2000 : 700;
    const FeaturePointList list1 = scenes::RandomPoints(width, height, points, random);
    const FeaturePointList list2 = scenes::PartnerPoints(list1, width, height, 6, points / 3, random);
    Matches matches;
    scenes::SetShiftGeometry(matches, random, trial % 2 == 0 ? 0.0f : 1.0f);
    const int n = 3 + trial % 9;
    const float scale = 0.5f + static_cast<float>(trial % 4);
    const float threshold = thresholds[static_cast<size_t>(trial) % 4];
    const float g = gradients[static_cast<size_t>(trial / 4) % 4];
    const float weight = trial % 5 == 0 ? 0.0f : 90.0f;
    const std::vector<Match> expected = reference::MatchByEpipolarGradient(
        matches, image1, image2, image3, ix1, iy1, ix2, iy2, list1, list2, threshold, e, g, scale, n, weight);
    matches.MatchByEpipolarGradient(image1, image2, image3, ix1, iy1, ix2, iy2, list1, list2, threshold, e, g, scale,
                                    n, weight);
    ASSERT_EQ(matches.Records(), expected) << "trial " << trial;
    total += expected.size();
  }
  EXPECT_GT(total, 1000u);
}

}  // namespace
}  // namespace tessaly
