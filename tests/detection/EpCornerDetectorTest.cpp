#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>

#include <opencv2/core.hpp>

#include "detection/EpCornerDetector.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A forward-moving camera pair seen through K (focal 500, centre (32, 240)): the epipolar lines
// radiate from the epipole (182, 440), so the line angles cover the whole range over an image.
std::array<float, 9> RadialF() {
  const cv::Matx33d K(500, 0, 32, 0, 500, 240, 0, 0, 1);
  const cv::Vec3d t(0.3, 0.4, 1.0);
  const cv::Matx33d tx(0, -t[2], t[1], t[2], 0, -t[0], -t[1], t[0], 0);
  const cv::Matx33d F = K.inv().t() * tx * K.inv();
  std::array<float, 9> f;
  for (int i = 0; i < 9; ++i) f[i] = static_cast<float>(F(i / 3, i % 3) * 1e4);
  return f;
}

std::array<float, 9> Transposed(const std::array<float, 9>& F) {
  return {F[0], F[3], F[6], F[1], F[4], F[7], F[2], F[5], F[8]};
}

EpCornerDetector LoadedDetector(const GrayImage& image, const std::array<float, 9>* M) {
  EpCornerDetector detector(image.Width(), image.Height());
  detector.LoadSource(image);
  if (M) detector.SetEpipolarGeometry(M->data());
  return detector;
}

// Defaults of the dialog: scale 2, diameter 9, threshold 60, window radius 4, line skip 5, column skip 1.
FeaturePointList DetectDefaults(EpCornerDetector& detector, float threshold = 60.0f, int lineSkip = 5) {
  FeaturePointList points;
  detector.Detect(points, 2.0f, 9, threshold, 4, lineSkip, 1, true);
  return points;
}

TEST(DerivativeKernels, Diameter9Scale2SamplesHalfIntegerPositions) {
  std::vector<float> kx, ky;
  BuildDerivativeKernels(2.0f, 9, kx, ky);
  ASSERT_EQ(kx.size(), 81u);
  double sum = 0;
  for (int j = 0; j < 9; ++j) {
    const double v = -4.5 + j;
    for (int i = 0; i < 9; ++i) {
      const double u = -4.5 + i;
      const double expected = -0.25 * u * std::exp(-0.25 * (u * u + v * v));
      EXPECT_NEAR(kx[j * 9 + i], expected, 1e-6 * std::fabs(expected)) << "row " << j << " column " << i;
      EXPECT_EQ(ky[i * 9 + j], kx[j * 9 + i]) << "the y kernel is the transpose";
      sum += kx[j * 9 + i];
    }
    EXPECT_GT(kx[j * 9 + 4], 0.0f);  // u = -0.5
    EXPECT_LT(kx[j * 9 + 5], 0.0f);  // u = +0.5: the zero crossing lies between columns 4 and 5
  }
  EXPECT_GT(sum, 1e-3) << "column 0 (u = -4.5) has no mirror, so the weights do not cancel";

  BuildDerivativeKernels(2.0f, 10, kx, ky);  // even: positions -5 .. 4, column 5 at u = 0
  for (int j = 0; j < 10; ++j) EXPECT_EQ(kx[j * 10 + 5], 0.0f);
}

TEST(DerivativeKernels, ScaleZeroGivesNaNAndNegativeScaleIsUsedAsIs) {
  std::vector<float> kx, ky;
  BuildDerivativeKernels(0.0f, 3, kx, ky);
  for (float w : kx) EXPECT_TRUE(std::isnan(w));
  BuildDerivativeKernels(-2.0f, 3, kx, ky);  // c1 = +0.25, c2 = -0.25: grows with distance
  EXPECT_NEAR(kx[0], -0.25 * -1.5 * std::exp(0.25 * 4.5), 1e-5);
}

TEST(EpCornerDetector, Diameter1ScalesTheImageByOneWeight) {
  const GrayImage image = test::MakeTexture(37, 23, 3);
  EpCornerDetector detector = LoadedDetector(image, nullptr);
  detector.ComputeDerivatives(2.0f, 1);
  const float weight = -0.25f * -0.5f * std::exp(-0.25f * 0.5f);  // c2 (-1/2) exp(c1 (1/4 + 1/4))
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      ASSERT_FLOAT_EQ(detector.GetDerivativeX().At(x, y), weight * image.At(x, y));
      ASSERT_FLOAT_EQ(detector.GetDerivativeY().At(x, y), weight * image.At(x, y));
    }
  }
}

TEST(EpCornerDetector, UniformImageHasNonZeroDerivatives) {
  GrayImage flat(30, 20);
  flat.View().setTo(100);
  EpCornerDetector detector = LoadedDetector(flat, nullptr);
  detector.ComputeDerivatives(2.0f, 9);
  EXPECT_NE(detector.GetDerivativeX().At(15, 10), 0.0f);
  EXPECT_NEAR(detector.GetDerivativeX().At(15, 10), detector.GetDerivativeY().At(15, 10), 1e-4);
}

TEST(EpCornerDetector, WidthNotDivisibleByFourConvertsWithoutShift) {
  GrayImage gray(13, 5);  // 16-byte gray rows, 52-byte float rows
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) gray.At(x, y) = static_cast<std::uint8_t>(x + 20 * y);
  EpCornerDetector detector = LoadedDetector(gray, nullptr);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) ASSERT_EQ(detector.Image().At(x, y), static_cast<float>(x + 20 * y));
}

TEST(EpCornerDetector, LineSetUpGivesTheEpipolarDirectionThroughEachPixel) {
  const int W = 64, H = 48;
  const std::array<float, 9> F = RadialF();
  EpCornerDetector detector(W, H);
  detector.SetEpipolarGeometry(F.data());
  const double* E = detector.LineMatrix();
  const cv::Matx33d f(F[0], F[1], F[2], F[3], F[4], F[5], F[6], F[7], F[8]);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // Literal per-pixel rule: a, b, c in double stored as float, the rest in single precision.
      const float a = static_cast<float>(E[0] * x + E[1] * y + E[2]);
      const float b = static_cast<float>(E[3] * x + E[4] * y + E[5]);
      const float c = static_cast<float>(E[6] * x + E[7] * y + E[8]);
      ASSERT_EQ(detector.LineAngle().At(x, y), std::fabs(std::atan2(-a, b)));
      ASSERT_EQ(detector.DirectionX().At(x, y), -c / a);
      ASSERT_EQ(detector.DirectionY().At(x, y), c / b);
    }
  }
  // Moving along the direction stays on the pixel's epipolar line: F maps both points to one line.
  for (const cv::Point p : {cv::Point(5, 7), cv::Point(60, 3), cv::Point(31, 40)}) {
    const cv::Vec2d d(detector.DirectionX().At(p.x, p.y), detector.DirectionY().At(p.x, p.y));
    const cv::Vec3d l1 = f * cv::Vec3d(p.x, p.y, 1), l2 = f * cv::Vec3d(p.x + 5 * d[0] / cv::norm(d),
                                                                          p.y + 5 * d[1] / cv::norm(d), 1);
    EXPECT_LT(cv::norm(l1.cross(l2)), 1e-5 * cv::norm(l1) * cv::norm(l2)) << p;
    const double theta = detector.LineAngle().At(p.x, p.y);
    EXPECT_NEAR(std::fabs(d[0] * std::sin(theta)) - std::fabs(d[1] * std::cos(theta)), 0.0, 1e-4 * cv::norm(d));
  }
}

TEST(EpCornerDetector, HorizontalEpipolarLinesGiveNoPointInEitherImage) {
  const std::array<float, 9> F = {0, 0, 0, 0, 0, -1, 0, 1, 0};
  const std::array<float, 9> Ft = Transposed(F);
  const GrayImage image = test::MakeTexture(80, 60, 7);
  for (const std::array<float, 9>* M : {&F, &Ft}) {
    EpCornerDetector detector = LoadedDetector(image, M);
    EXPECT_EQ(DetectDefaults(detector, -1e30f, 1).Count(), 0);
    EXPECT_TRUE(std::isnan(detector.EpipolarGradient().At(40, 30)));
  }
  EpCornerDetector slanted = LoadedDetector(image, &F);
  const std::array<float, 9> radial = RadialF();
  slanted.SetEpipolarGeometry(radial.data());
  EXPECT_GT(DetectDefaults(slanted, 1.0f, 1).Count(), 0) << "the same image does give points";
}

TEST(EpCornerDetector, NoGeometryOrScaleZeroGivesNoPoint) {
  const GrayImage image = test::MakeTexture(60, 50, 11);
  EpCornerDetector noGeometry = LoadedDetector(image, nullptr);
  EXPECT_EQ(DetectDefaults(noGeometry, -1e30f, 1).Count(), 0);

  const std::array<float, 9> F = RadialF();
  EpCornerDetector detector = LoadedDetector(image, &F);
  FeaturePointList points;
  detector.Detect(points, 0.0f, 9, -1e30f, 4, 1, 1, true);
  EXPECT_EQ(points.Count(), 0);
  EXPECT_TRUE(std::isnan(detector.GetDerivativeX().At(30, 25)));
  detector.Detect(points, -2.0f, 9, 1.0f, 4, 1, 1, true);  // used as is; must simply run
  EXPECT_TRUE(std::isfinite(detector.GetDerivativeX().At(30, 25)));
}

// With the defaults on 480 rows the gradient is computed on the rows 4, 5, 8, 9, 10, 13, ... of the
// band, plus row 3 that the first detection row reads as its upper neighbour; columns 3 .. W - 4.
TEST(EpCornerDetector, DefaultsComputeTheGradientOnThreeRowsOfEveryFive) {
  const int W = 40, H = 480;
  const GrayImage image = test::MakeTexture(W, H, 5);
  const std::array<float, 9> F = RadialF();
  EpCornerDetector detector = LoadedDetector(image, &F);
  const FeaturePointList points = DetectDefaults(detector);
  std::set<int> touched;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (detector.EpipolarGradient().At(x, y) != 0.0f) touched.insert(y);
    }
  }
  std::set<int> expected{3};
  for (int y = 4; y <= 475; ++y) {
    if (y % 5 == 0 || y % 5 == 3 || y % 5 == 4) expected.insert(y);
  }
  EXPECT_EQ(touched, expected);
  EXPECT_EQ(detector.EpipolarGradient().At(2, 4), 0.0f);
  EXPECT_NE(detector.EpipolarGradient().At(3, 4), 0.0f);
  EXPECT_NE(detector.EpipolarGradient().At(W - 4, 4), 0.0f);
  EXPECT_EQ(detector.EpipolarGradient().At(W - 3, 4), 0.0f);
  for (const FeaturePoint& p : points) EXPECT_EQ((p.y - 4) % 5, 0) << p.y;
}

// A window radius above (n - 1) / 2 puts detection rows off the filter band's rows; they are computed
// anyway, so a detection gives the same points whatever an earlier one left in the gradient image.
TEST(EpCornerDetector, DetectionNeverReadsValuesOfAnEarlierDetection) {
  const GrayImage first = test::MakeTexture(90, 70, 21), second = test::MakeTexture(90, 70, 22);
  const std::array<float, 9> F = RadialF();
  EpCornerDetector reused = LoadedDetector(first, &F);
  FeaturePointList points;
  reused.Detect(points, 2.0f, 9, 1.0f, 4, 1, 1, true);
  reused.LoadSource(second);
  for (const int radius : {6, 0}) {
    for (const int lineSkip : {7, 5}) {
      reused.Detect(points, 2.0f, 5, 1.0f, radius, lineSkip, 2, true);
      EpCornerDetector fresh = LoadedDetector(second, &F);
      FeaturePointList expected;
      fresh.Detect(expected, 2.0f, 5, 1.0f, radius, lineSkip, 2, true);
      EXPECT_GT(expected.Count(), 0);
      EXPECT_EQ(points, expected) << "radius " << radius << " line skip " << lineSkip;
    }
  }
}

TEST(EpCornerDetector, ClearFirstFalseAppendsBehindTheExistingPoints) {
  const GrayImage image = test::MakeTexture(60, 60, 4);
  const std::array<float, 9> F = RadialF();
  EpCornerDetector detector = LoadedDetector(image, &F);
  const FeaturePointList alone = DetectDefaults(detector, 1.0f);
  ASSERT_GT(alone.Count(), 0);
  FeaturePointList points;
  points.Append(1, 2);
  points.Append(alone[0]);
  detector.Detect(points, 2.0f, 9, 1.0f, 4, 5, 1, false);
  ASSERT_EQ(points.Count(), alone.Count() + 2);
  EXPECT_EQ(points[0], FeaturePoint(1, 2));
  EXPECT_EQ(points[1], alone[0]);
  for (int i = 0; i < alone.Count(); ++i) EXPECT_EQ(points[i + 2], alone[i]);
  detector.Detect(points, 2.0f, 9, 1.0f, 4, 5, 1, true);
  EXPECT_EQ(points, alone);
}

// Tiny images, kernels larger than the image (the convolution then takes the DFT path), odd margins
// and skips: every point lies at least one pixel inside the image, and nothing reads outside it.
TEST(EpCornerDetector, ExtremeSizesAndParametersStayInsideTheImage) {
  const std::array<float, 9> F = RadialF();
  for (const auto& [width, height] : {std::pair{1, 1}, {2, 3}, {3, 3}, {5, 4}, {23, 17}}) {
    const GrayImage image = test::MakeTexture(width, height, 9);
    EpCornerDetector detector = LoadedDetector(image, &F);
    for (const int diameter : {1, 2, 9, 40}) {
      for (const int radius : {-5, 0, 1, 1 << 30}) {
        for (const int skip : {1, 2, 1000}) {
          FeaturePointList points;
          detector.Detect(points, 2.0f, diameter, -1e30f, radius, skip, skip, true);
          for (const FeaturePoint& p : points) {
            ASSERT_TRUE(p.x >= 1 && p.y >= 1 && p.x < width - 1 && p.y < height - 1) << p.x << ", " << p.y;
          }
        }
      }
    }
  }
}

// --- the scan on given gradient and angle images ---

FloatImage Filled(int width, int height, float value) {
  FloatImage image(width, height);
  image.View().setTo(value);
  return image;
}

enum class Pair { Horizontal, Diagonal, Vertical, AntiDiagonal };

// A 7 x 7 gradient whose only scanned pixel (3, 3) holds 100 and is a strict maximum across one
// neighbour pair only (that pair 50, the other six neighbours 100).
std::vector<FeaturePoint> ScanSingleCandidate(Pair pair, float theta, float v = 100.0f, float threshold = 60.0f) {
  FloatImage gradient = Filled(7, 7, 0.0f);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) gradient.At(3 + dx, 3 + dy) = 100.0f;
  gradient.At(3, 3) = v;
  const int dx = pair == Pair::Vertical ? 0 : 1;
  const int dy = pair == Pair::Horizontal ? 0 : pair == Pair::AntiDiagonal ? -1 : 1;
  gradient.At(3 + dx, 3 + dy) = gradient.At(3 - dx, 3 - dy) = 50.0f;
  FeaturePointList points;
  ExtractEpipolarCorners(gradient, Filled(7, 7, theta), 3, 1, 1, threshold, points);
  return points.Points();
}

// The first float above k q and the last float at or below it, k q formed in double.
float Above(int k) {
  const float q = static_cast<float>(3.14159265358979323846 / 8.0);
  float t = static_cast<float>(k * static_cast<double>(q));
  while (static_cast<double>(t) <= k * static_cast<double>(q)) t = std::nextafter(t, 10.0f);
  while (static_cast<double>(std::nextafter(t, 0.0f)) > k * static_cast<double>(q)) t = std::nextafter(t, 0.0f);
  return t;
}
float AtOrBelow(int k) { return std::nextafter(Above(k), 0.0f); }

TEST(EpipolarCornerScan, AngleDecidesWhichNeighbourPairsCountStrictly) {
  const float pi = static_cast<float>(3.14159265358979323846);
  struct Case {
    Pair pair;
    float theta;
    bool accepted;
  };
  const Case cases[] = {
      {Pair::Horizontal, 0.0f, true},        {Pair::Horizontal, pi, true},
      {Pair::Horizontal, kNaN, true},        {Pair::AntiDiagonal, AtOrBelow(1), false},
      {Pair::AntiDiagonal, Above(1), true},  {Pair::Vertical, AtOrBelow(1), false},
      {Pair::Vertical, AtOrBelow(3), false}, {Pair::Vertical, Above(3), true},
      {Pair::Vertical, pi, true},            {Pair::Vertical, kNaN, false},
      {Pair::Diagonal, AtOrBelow(5), false}, {Pair::Diagonal, Above(5), true},
      {Pair::Diagonal, Above(7), true},      {Pair::AntiDiagonal, pi, true},
  };
  for (const Case& c : cases) {
    const std::vector<FeaturePoint> points = ScanSingleCandidate(c.pair, c.theta);
    EXPECT_EQ(points.size(), c.accepted ? 1u : 0u)
        << "pair " << static_cast<int>(c.pair) << " theta " << c.theta;
    if (c.accepted && points.size() == 1) {
      EXPECT_EQ(points[0], FeaturePoint(3, 3));
    }
  }
}

TEST(EpipolarCornerScan, ThresholdIsStrictAndNaNNeverPasses) {
  EXPECT_TRUE(ScanSingleCandidate(Pair::Horizontal, 0.0f, 100.0f, 100.0f).empty());  // equality
  EXPECT_TRUE(ScanSingleCandidate(Pair::Horizontal, 0.0f, 100.0f, std::nextafter(100.0f, 200.0f)).empty());
  EXPECT_EQ(ScanSingleCandidate(Pair::Horizontal, 0.0f, 100.0f, std::nextafter(100.0f, 0.0f)).size(), 1u);
  EXPECT_TRUE(ScanSingleCandidate(Pair::Horizontal, 0.0f, kNaN, -1e30f).empty());
  // Equal to every neighbour of every test: a plateau is no maximum.
  EXPECT_TRUE(ScanSingleCandidate(Pair::Horizontal, 0.0f, 50.0f, 10.0f).empty());
}

// Columns of even x are horizontal maxima; the scan visits the rows margin + k L and the columns
// margin + j C, in raster order.
TEST(EpipolarCornerScan, VisitsTheSkippedGridInRasterOrder) {
  const int W = 20, H = 480;
  FloatImage gradient(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) gradient.At(x, y) = x % 2 == 0 ? 100.0f : 50.0f;
  const FloatImage angle = Filled(W, H, 0.0f);
  auto scan = [&](int margin, int lineSkip, int columnSkip) {
    FeaturePointList points;
    ExtractEpipolarCorners(gradient, angle, margin, lineSkip, columnSkip, 60.0f, points);
    return points.Points();
  };
  std::vector<FeaturePoint> expected;
  for (int y = 4; y <= 474; y += 5)
    for (int x = 4; x <= 14; x += 2) expected.emplace_back(x, y);
  EXPECT_EQ(scan(4, 5, 1), expected);  // image 1 with the defaults: rows 4, 9, ..., 474

  const std::vector<FeaturePoint> everyRow = scan(4, 1, 1);  // image 2: every row 4 .. 475
  ASSERT_EQ(everyRow.size(), 472u * 6u);
  EXPECT_EQ(everyRow.front(), FeaturePoint(4, 4));
  EXPECT_EQ(everyRow.back(), FeaturePoint(14, 475));

  EXPECT_EQ(scan(4, 400, 3), (std::vector<FeaturePoint>{{4, 4}, {10, 4}, {4, 404}, {10, 404}}));
  // Margin 0 is taken as 1, so that every neighbour lies inside the image.
  EXPECT_EQ(scan(0, 479, 1), (std::vector<FeaturePoint>{{2, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}, {12, 1},
                                                         {14, 1}, {16, 1}, {18, 1}}));
  EXPECT_TRUE(scan(10, 1, 1).empty());  // 2 * margin >= W: nothing to scan
}

}  // namespace
}  // namespace tessaly
