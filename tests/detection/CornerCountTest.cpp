#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "detection/CornerCount.h"
#include "detection/CornerDetector.h"

namespace tessaly {
namespace {

FloatImage Response(int width, int height) {
  FloatImage image(width, height);
  image.View().setTo(0.0f);
  return image;
}

// Six isolated maxima, two of them equal (7), one outside the border of 2 (100 at column 1).
FloatImage Fixture() {
  FloatImage r = Response(20, 12);
  r.At(3, 3) = 5.0f;
  r.At(8, 3) = 9.0f;
  r.At(13, 3) = 7.0f;
  r.At(3, 7) = 7.0f;
  r.At(8, 7) = 3.0f;
  r.At(13, 7) = 1.0f;
  r.At(1, 9) = 100.0f;
  return r;
}

TEST(CornerCount, KeepsTheStrongestAndTiesAtTheCutKeepFewer) {
  const struct {
    std::int64_t count;
    float threshold;
    std::vector<FeaturePoint> kept;
  } cases[] = {
      {0, 9.0f, {}},                                              // none
      {1, 7.0f, {{8, 3}}},                                        // exactly one
      {2, 7.0f, {{8, 3}}},                                        // the 2nd and 3rd tie at 7: both go
      {3, 5.0f, {{8, 3}, {13, 3}, {3, 7}}},                       // the tie lies inside: exact
      {5, 1.0f, {{3, 3}, {8, 3}, {13, 3}, {3, 7}, {8, 7}}},       // exact, raster order
      {6, std::nextafter(1.0f, 0.0f), {{3, 3}, {8, 3}, {13, 3}, {3, 7}, {8, 7}, {13, 7}}},  // all six
      {1000, std::nextafter(1.0f, 0.0f), {{3, 3}, {8, 3}, {13, 3}, {3, 7}, {8, 7}, {13, 7}}},
  };
  const FloatImage r = Fixture();
  for (const auto& c : cases) {
    FeaturePointList points;
    const CornerCountChoice choice = ExtractStrongestMaxima(r, c.count, 2, points);
    EXPECT_EQ(choice.threshold, c.threshold) << c.count;
    float weakest = std::numeric_limits<float>::infinity();
    for (const FeaturePoint& p : c.kept) weakest = std::min(weakest, r.At(p.x, p.y));
    EXPECT_EQ(choice.weakestKept, weakest) << c.count;
    EXPECT_EQ(points.Points(), c.kept) << c.count;
    FeaturePointList plain;
    ExtractLocalMaxima(r, choice.threshold, 2, plain);
    EXPECT_EQ(plain, points) << c.count;
  }
}

TEST(CornerCount, NoMaximaGivesNoPoints) {
  FeaturePointList points{};
  points.Append(1, 1);
  const CornerCountChoice choice = ExtractStrongestMaxima(Response(10, 10), 5, 1, points);
  EXPECT_EQ(choice.threshold, 0.0f);
  EXPECT_TRUE(points.Empty());
}

// Against a full sort of the maxima: the kept points are those whose response is above the (N+1)-th
// strongest, exactly N when the responses are distinct, and a plain detection at the chosen threshold
// gives the same list.
TEST(CornerCount, MatchesASortOfTheMaximaOnRandomResponses) {
  std::mt19937 random(3);
  for (int trial = 0; trial < 40; ++trial) {
    const int W = 30 + trial, H = 25 + trial / 2, border = 1 + trial % 4;
    FloatImage r(W, H);
    // Coarse levels give ties; fine ones almost none.
    std::uniform_int_distribution<int> level(0, trial % 2 ? 20 : 1000000);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) r.At(x, y) = static_cast<float>(level(random)) * 0.25f;
    }
    FeaturePointList all;
    ExtractLocalMaxima(r, std::numeric_limits<float>::lowest(), border, all);
    std::vector<float> sorted;
    for (const FeaturePoint& p : all) sorted.push_back(r.At(p.x, p.y));
    std::sort(sorted.begin(), sorted.end(), std::greater<float>());
    for (const std::int64_t count : {std::int64_t{0}, std::int64_t{1}, std::int64_t(sorted.size() / 3),
                                     std::int64_t(sorted.size()) - 1, std::int64_t(sorted.size()) + 5}) {
      FeaturePointList points;
      const CornerCountChoice choice = ExtractStrongestMaxima(r, count, border, points);
      FeaturePointList plain;
      ExtractLocalMaxima(r, choice.threshold, border, plain);
      EXPECT_EQ(plain, points) << trial << " " << count;
      const std::int64_t expected =
          count >= std::int64_t(sorted.size())
              ? std::int64_t(sorted.size())
              : std::count_if(sorted.begin(), sorted.end(), [&](float v) { return v > sorted[size_t(count)]; });
      EXPECT_EQ(points.Count(), expected) << trial << " " << count;
    }
  }
}

TEST(CornerCount, CountPerMegapixelRoundsAndClamps) {
  EXPECT_EQ(CornerCountForImage(5000, 720, 576), 2074);  // 2073.6
  EXPECT_EQ(CornerCountForImage(2500, 1000, 1000), 2500);
  EXPECT_EQ(CornerCountForImage(0, 1000, 1000), 0);
  EXPECT_EQ(CornerCountForImage(-3, 1000, 1000), 0);
  EXPECT_EQ(CornerCountForImage(std::numeric_limits<double>::quiet_NaN(), 100, 100), 0);
  EXPECT_EQ(CornerCountForImage(1e300, 100, 100), std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace tessaly
