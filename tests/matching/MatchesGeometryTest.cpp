#include <gtest/gtest.h>

#include <climits>

#include "matching/Matches.h"

namespace tessaly {
namespace {

Matches WithTensor(const std::vector<std::pair<int, float>>& elements) {
  float T[27] = {};
  for (const auto& [index, value] : elements) T[index] = value;
  const float F[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Matches matches;
  matches.SetFundamentalMatrix(F);
  matches.SetTrifocalTensor(T);
  return matches;
}

int At(int i, int j, int k) { return 9 * i + 3 * j + k; }

TEST(TransferPoint, SinglePrecisionRoundingAndTruncationAsSpecified) {
  // Cameras that differ only by shifts along x.
  const Matches shifted =
      WithTensor({{At(0, 0, 0), 10}, {At(1, 0, 1), -10}, {At(1, 1, 0), 20}, {At(2, 0, 2), -10}, {At(2, 2, 0), 20}});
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
  WithTensor({}).TransferPoint(15, 7, 25, 7, out);
  EXPECT_EQ(out[0], INT_MIN);
  EXPECT_EQ(out[1], INT_MIN);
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
  EXPECT_FALSE(Matches::PointLineDistanceSq(1, 1, degenerate) < 1e30f);
}

TEST(MatchesRecords, FlaggedRemovalKeepsTheOrderOfTheRest) {
  Matches matches;
  matches.RemoveAll();
  for (int i = 0; i < 5; ++i) matches.Append(Match(i, 0, 0, 0, 0, 0));
  matches.RemoveFlagged({true, false, true, false, false});
  ASSERT_EQ(matches.Count(), 3);
  EXPECT_EQ(matches.At(0).x[0], 1);
  EXPECT_EQ(matches.At(1).x[0], 3);
  EXPECT_EQ(matches.At(2).x[0], 4);
  EXPECT_EQ(matches.At(2).viewCount, 3);
}

}  // namespace
}  // namespace tessaly
