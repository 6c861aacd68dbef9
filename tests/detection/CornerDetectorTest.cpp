#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "detection/CornerDetector.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

std::vector<FeaturePoint> Points(const FeaturePointList& list) { return list.Points(); }

FloatImage Response(int width, int height, float fill = 0.0f) {
  FloatImage image(width, height);
  image.View().setTo(fill);
  return image;
}

TEST(LocalMaxima, ThresholdAndNeighboursAreStrict) {
  FloatImage r = Response(12, 12);
  r.At(3, 3) = 5.0f;                                              // equals the threshold: rejected
  r.At(7, 3) = std::nextafter(5.0f, 10.0f);                       // just above: accepted
  r.At(3, 7) = 9.0f, r.At(4, 7) = 9.0f;                           // plateau: neither
  r.At(8, 8) = 9.0f, r.At(9, 9) = 8.0f;                           // diagonal neighbour smaller: accepted
  r.At(5, 9) = std::numeric_limits<float>::quiet_NaN();           // NaN: never
  FeaturePointList points;
  ExtractLocalMaxima(r, 5.0f, 1, points);
  EXPECT_EQ(Points(points), (std::vector<FeaturePoint>{{7, 3}, {8, 8}}));
}

TEST(LocalMaxima, BorderLimitsTheScanAndPointsComeInRasterOrder) {
  const int W = 20, H = 16, border = 4;
  FloatImage r = Response(W, H);
  r.At(border, border) = 3.0f;               // first scanned pixel: kept
  r.At(W - border, 8) = 3.0f;                // column W - border: outside the scan
  r.At(10, H - border) = 3.0f;               // row H - border: outside the scan
  r.At(W - border - 1, H - border - 1) = 3.0f;
  r.At(12, 6) = 3.0f;
  r.At(6, 9) = 3.0f;
  FeaturePointList points;
  ExtractLocalMaxima(r, 1.0f, border, points);
  EXPECT_EQ(Points(points), (std::vector<FeaturePoint>{{4, 4}, {12, 6}, {6, 9}, {15, 11}}));

  ExtractLocalMaxima(r, 1.0f, 10, points);  // 2 * border >= W: nothing, and the old points are gone
  EXPECT_TRUE(points.Empty());
  ExtractLocalMaxima(r, 1.0f, 0, points);   // clamped to 1: no neighbour read outside the image
  EXPECT_EQ(points.Count(), 6);
}

TEST(CornerDetector, UniformImageGivesNothingAndEveryDetectionEmptiesTheList) {
  GrayImage flat(40, 30);
  flat.View().setTo(90);
  CornerDetector detector(40, 30);
  detector.SetSource(&flat);
  FeaturePointList points;
  points.Append(1, 2);
  detector.Detect(points, 2.0f, 4);
  EXPECT_TRUE(points.Empty());
}

// The minimum eigenvalue of the 3x3-summed structure tensor of unnormalised Sobel derivatives on
// intensities in 0..1: the scale our response is defined on.
double ReferenceResponse(const GrayImage& image, int x, int y) {
  cv::Mat source;
  image.View().convertTo(source, CV_64F, 1.0 / 255.0);
  cv::Mat dx, dy;
  cv::Sobel(source, dx, CV_64F, 1, 0, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
  cv::Sobel(source, dy, CV_64F, 0, 1, 3, 1.0, 0.0, cv::BORDER_REFLECT_101);
  double a = 0, b = 0, c = 0;
  for (int v = y - 1; v <= y + 1; ++v)
    for (int u = x - 1; u <= x + 1; ++u) {
      a += dx.at<double>(v, u) * dx.at<double>(v, u);
      b += dx.at<double>(v, u) * dy.at<double>(v, u);
      c += dy.at<double>(v, u) * dy.at<double>(v, u);
    }
  return (a + c) / 2 - std::sqrt((a - c) * (a - c) / 4 + b * b);
}

TEST(CornerDetector, ResponseIsOnTheUnnormalisedSobelScale) {
  const GrayImage image = test::MakeTexture(64, 48, 7);
  FloatImage response(64, 48);
  ComputeMinEigenResponse(image, response);
  for (const auto& [x, y] : {std::pair{10, 10}, {30, 20}, {50, 40}, {5, 33}}) {
    const double expected = ReferenceResponse(image, x, y);
    EXPECT_NEAR(response.At(x, y), expected, 1e-3 * std::max(1.0, expected)) << x << "," << y;
  }
}

// The response is formed in strips of rows on all cores; every value must be the one of a single
// library call on the whole image, scaled as a float image is: heights around the strip size and its
// multiples, odd and tiny widths, and images with unpadded and padded rows.
TEST(CornerDetector, ResponseInStripsEqualsOneCallOnTheWholeImage) {
  std::mt19937 random(11);
  for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {7, 5}, {33, 63}, {40, 64}, {41, 65}, {64, 66},
                                      {97, 127}, {120, 128}, {35, 129}, {256, 200}, {13, 700}}) {
    GrayImage image(width, height);
    cv::Mat view = image.View();
    cv::randu(view, 0, 256);
    if (random() % 2) cv::GaussianBlur(view, view, cv::Size(3, 3), 1.0);
    cv::Mat expected;
    cv::cornerMinEigenVal(view, expected, 3, 3);
    expected *= kCornerResponseScale;
    FloatImage response(width, height);
    ComputeMinEigenResponse(image, response);
    ASSERT_EQ(cv::countNonZero(expected != response.View()), 0) << width << " x " << height;
    ASSERT_EQ(std::memcmp(expected.data, response.View().data, expected.total() * sizeof(float)), 0)
        << width << " x " << height << ": not the same bits";
  }
}

// The scan over rows split between the cores gives the points of a plain raster scan, in its order.
TEST(LocalMaxima, SplitScanEqualsThePlainScan) {
  std::mt19937 random(12);
  for (const auto& [width, height, border] : {std::tuple{50, 300, 4}, {9, 1000, 1}, {300, 40, 7}, {20, 9, 4}}) {
    FloatImage r(width, height);
    cv::Mat view = r.View();
    cv::randu(view, 0.0f, 10.0f);
    // Plateaus and not-a-number values: both must fail as in the plain scan.
    for (int k = 0; k < width * height / 50; ++k) {
      const int x = static_cast<int>(random() % static_cast<unsigned>(width - 1));
      const int y = static_cast<int>(random() % static_cast<unsigned>(height));
      r.At(x, y) = r.At(x + 1, y) = 9.9f;
      if (k % 5 == 0) r.At(x, y) = std::numeric_limits<float>::quiet_NaN();
    }
    std::vector<FeaturePoint> expected;
    for (int y = border; y <= height - border - 1; ++y) {
      for (int x = border; x <= width - border - 1; ++x) {
        const float v = r.At(x, y);
        bool maximum = v > 2.0f;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) maximum = maximum && v > r.At(x + dx, y + dy);
        if (maximum) expected.emplace_back(x, y);
      }
    }
    FeaturePointList points;
    ExtractLocalMaxima(r, 2.0f, border, points);
    EXPECT_EQ(Points(points), expected) << width << " x " << height;
  }
}

// The detector forms and scans the response strip by strip without keeping it: its points (and, by
// count, its choice) are those of the scan of the whole response, at the strips' seams too. Sizes
// around the strip height and its multiples, borders up to a strip, thresholds and counts.
TEST(CornerDetector, StripDetectionEqualsTheScanOfTheWholeResponse) {
  std::mt19937 random(13);
  for (const auto& [width, height, border] : {std::tuple{40, 10, 1}, {33, 63, 4}, {41, 65, 2}, {64, 66, 4},
                                              {97, 127, 4}, {120, 128, 1}, {35, 129, 7}, {256, 200, 4},
                                              {13, 700, 3}, {90, 300, 64}, {9, 9, 4}}) {
    GrayImage image(width, height);
    cv::Mat view = image.View();
    cv::randu(view, 0, 256);
    if (random() % 2) cv::GaussianBlur(view, view, cv::Size(5, 5), 1.5);
    FloatImage response(width, height);
    ComputeMinEigenResponse(image, response);
    CornerDetector detector(width, height);
    detector.SetSource(&image);
    FeaturePointList ours, whole;
    for (float threshold : {std::numeric_limits<float>::lowest(), 0.5f, 5.0f}) {
      detector.Detect(ours, threshold, border);
      ExtractLocalMaxima(response, threshold, border, whole);
      EXPECT_EQ(Points(ours), Points(whole)) << width << " x " << height << " border " << border << " t " << threshold;
    }
    for (std::int64_t count : {0, 1, 17, 100000}) {
      CornerSelection selection;
      selection.count = count;
      const CornerCountChoice choice = detector.Detect(ours, selection, border);
      const CornerCountChoice expected = ExtractStrongestMaxima(response, count, border, whole);
      EXPECT_EQ(Points(ours), Points(whole)) << width << " x " << height << " count " << count;
      EXPECT_EQ(choice.threshold, expected.threshold);
      EXPECT_EQ(choice.weakestKept, expected.weakestKept);
    }
  }
}

TEST(CornerDetector, FindsTheCornersOfASquare) {
  GrayImage image(60, 50);
  image.View().setTo(0);
  cv::rectangle(image.View(), cv::Point(20, 15), cv::Point(39, 34), cv::Scalar(255), cv::FILLED);
  CornerDetector detector(60, 50);
  detector.SetSource(&image);
  FeaturePointList points;
  detector.Detect(points, 2.0f, 4);
  ASSERT_EQ(points.Count(), 4);
  for (const FeaturePoint& p : points) {
    EXPECT_TRUE(std::abs(p.x - 20) <= 1 || std::abs(p.x - 39) <= 1) << p.x;
    EXPECT_TRUE(std::abs(p.y - 15) <= 1 || std::abs(p.y - 34) <= 1) << p.y;
  }
  EXPECT_LT(points[0].y, points[2].y);  // raster order
}

}  // namespace
}  // namespace tessaly
