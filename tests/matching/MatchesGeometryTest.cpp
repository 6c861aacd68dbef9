/*
 * Pins down the three-view geometry used in matching: transfer of a point pair into image 3,
 * epipolar lines and distances, the stored matrices, and removal of flagged records. The transfer
 * tests build their geometry through WithTensor, first fixing single results to known integers,
 * then taking the one-point TransferPoint as the standard for TransferFour. That comparison is
 * between exact integers, so the four lanes must round and truncate just as the single version
 * does.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "matching/Matches.h"
#include "matching/TransferLanes.h"

namespace tessaly {
namespace {

// Elements not listed stay zero and the fundamental matrix is the identity, so a test names just
// the tensor entries it relies on. Indices must lie in 0 to 26.
Matches WithTensor(const std::vector<std::pair<int, float>>& elements) {
  float T[27] = {};
  for (const auto& [index, value] : elements) T[index] = value;
  const float F[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Matches matches;
  matches.SetFundamentalMatrix(F);
  matches.SetTrifocalTensor(T);
  return matches;
}

// The last index runs fastest: At(1, 2, 0) is 9 + 6 + 0 = 15.
int At(int i, int j, int k) { return 9 * i + 3 * j + k; }

TEST(TransferPoint, SinglePrecisionRoundingAndTruncationAsSpecified) {
  // Cameras that differ only by shifts along x.
  const Matches shifted =
      WithTensor({{At(0, 0, 0), 10}, {At(1, 0, 1), -10}, {At(1, 1, 0), 20}, {At(2, 0, 2), -10}, {At(2, 2, 0), 20}});
  // With this tensor x3 is ideally 2 * x1 - x2 and y is unchanged, so the second case would give
  // 10 in exact arithmetic; truncation makes it 9.
  const struct { int x1, y1, x2, y2, x3, y3; } cases[] = {
      {15, 7, 25, 7, 4, 7},   // exactly (5, 7), but M(0, 0) = 0.01 in single precision truncates to 4
      {20, 20, 30, 20, 9, 20},
  };
  for (const auto& c : cases) {
    int out[2];
    shifted.TransferPoint(c.x1, c.y1, c.x2, c.y2, out);
    EXPECT_EQ(out[0], c.x3) << c.x1;
    EXPECT_EQ(out[1], c.y3) << c.x1;
    FeaturePoint p3;
    shifted.TransferPoint(FeaturePoint(c.x1, c.y1), FeaturePoint(c.x2, c.y2), p3);
    EXPECT_EQ(p3, FeaturePoint(c.x3, c.y3));
  }
  int out[2];
  // An all-zero tensor determines no point, which is reported as INT_MIN in both coordinates.
  WithTensor({}).TransferPoint(15, 7, 25, 7, out);
  EXPECT_EQ(out[0], INT_MIN);
  EXPECT_EQ(out[1], INT_MIN);
}

TEST(TransferPoint, FourAtOnceEqualOneAtATimeWithAndWithoutWideLanes) {
  // Random tensors with whole and fractional elements, a tensor that gives no point, one that gives a
  // zero determinant for some pairs only, and coordinates far enough out to leave the int range.
  std::mt19937 random(47);
  std::uniform_real_distribution<float> element(-3.0f, 3.0f);
  std::uniform_int_distribution<int> whole(-20, 20), coordinate(-3000, 3000), far(-2000000000, 2000000000);
  std::vector<Matches> geometries = {WithTensor({}), WithTensor({{At(0, 0, 0), 1}, {At(1, 1, 1), 1}})};
  for (int t = 0; t < 6; ++t) {
    std::vector<std::pair<int, float>> elements;
    for (int k = 0; k < 27; ++k) elements.emplace_back(k, t % 2 == 0 ? element(random) : float(whole(random)));
    geometries.push_back(WithTensor(elements));
  }
  int degenerate = 0, outside = 0;
  for (size_t g = 0; g < geometries.size(); ++g) {
    const Matches& geometry = geometries[g];
    for (int trial = 0; trial < 300; ++trial) {
      // The trial number picks the range, so all coordinates of one trial share it; trial 70 is
      // far, not whole, because that test comes first.
      auto pick = [&] { return trial % 10 == 0 ? far(random) : trial % 7 == 0 ? whole(random) : coordinate(random); };
      const int x1 = pick(), y1 = pick();
      int x2[4], y2[4];
      for (int l = 0; l < 4; ++l) {
        x2[l] = pick();
        // Lane 3 repeats the y of lane 0, so equal y2 values within one call are covered too.
        y2[l] = l == 3 ? y2[0] : pick();
      }
      for (const bool wide : {false, true}) {
        int x3[4], y3[4];
        TransferFour(geometry.TrifocalTensor(), x1, y1, x2, y2, x3, y3, wide);
        for (int l = 0; l < 4; ++l) {
          int one[2];
          geometry.TransferPoint(x1, y1, x2[l], y2[l], one);
          ASSERT_EQ(x3[l], one[0]) << wide << " " << x1 << " " << y1 << " " << x2[l] << " " << y2[l];
          ASSERT_EQ(y3[l], one[1]) << wide << " " << x1 << " " << y1 << " " << x2[l] << " " << y2[l];
          const bool none = one[0] == INT_MIN || one[1] == INT_MIN;
          (g == 0 ? degenerate : outside) += none ? 1 : 0;
        }
      }
    }
  }
  // Without these two checks the comparison could pass although no transfer had ever failed.
  EXPECT_GT(degenerate, 0);
  EXPECT_GT(outside, 0);
}

TEST(MatchesGeometry, TensorAndFundamentalMatrixAreCopiedAsGiven) {
  float T[27], F[9];
  for (int i = 0; i < 27; ++i) T[i] = float(i);
  for (int i = 0; i < 9; ++i) F[i] = float(i + 1);
  Matches matches;
  matches.SetTrifocalTensor(T);
  matches.SetFundamentalMatrix(F);
  EXPECT_EQ(matches.TrifocalTensor()[At(1, 2, 0)], 15.0f);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(matches.TrifocalTensorDouble()[i], double(i));
  const std::array<float, 9> copy = matches.CopyFundamentalMatrix();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(copy[i], F[i]);
}

TEST(MatchesGeometry, EpipolarLineAndSquaredDistance) {
  const Matches identity = WithTensor({});
  float line[3];
  identity.EpipolarLine(3, 4, line);
  EXPECT_EQ(line[0], 3.0f);
  EXPECT_EQ(line[1], 4.0f);
  EXPECT_EQ(line[2], 1.0f);
  EXPECT_FLOAT_EQ(Matches::PointLineDistanceSq(1, 1, line), 2.56f);  // 64 / 25, squared
  const float degenerate[3] = {0, 0, 1};
  // Infinity and NaN both pass this negated comparison, and either one makes a "distance < limit"
  // test reject the point.
  EXPECT_FALSE(Matches::PointLineDistanceSq(1, 1, degenerate) < 1e30f);
}

TEST(MatchesRecords, FlaggedRemovalKeepsTheOrderOfTheRest) {
  Matches matches;
  matches.RemoveAll();
  for (int i = 0; i < 5; ++i) matches.Append(Match(i, 0, 0, 0, 0, 0));
  // Flags go by position: dropping 0 and 2 from 0, 1, 2, 3, 4 leaves 1, 3, 4.
  matches.RemoveFlagged({true, false, true, false, false});
  ASSERT_EQ(matches.Count(), 3);
  EXPECT_EQ(matches.At(0).x[0], 1);
  EXPECT_EQ(matches.At(1).x[0], 3);
  EXPECT_EQ(matches.At(2).x[0], 4);
  EXPECT_EQ(matches.At(2).viewCount, 3);
}

}  // namespace
}  // namespace tessaly
