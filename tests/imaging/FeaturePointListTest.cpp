/*
 * Runs one list through appends, both kinds of removal and clearing, checking that survivors keep
 * their insertion order and duplicates are not merged.
 */
#include <gtest/gtest.h>

#include "imaging/FeaturePoint.h"

namespace tessaly {
namespace {

TEST(FeaturePointList, KeepsInsertionOrderThroughRemovalAndClear) {
  FeaturePointList list;
  EXPECT_EQ(list.Count(), 0);
  // Clearing a list that is already empty must do no harm.
  list.Clear();
  list.Append(5, 7);
  list.Append(7, 5);
  list.Append(5, 7);
  list.Append(1, 1);
  EXPECT_NE(list[0], list[1]);  // (5, 7) and (7, 5) differ
  EXPECT_EQ(list[0], list[2]);  // equal points stay two elements
  list.RemoveAt(1);
  EXPECT_EQ(list.Points(), (std::vector<FeaturePoint>{{5, 7}, {5, 7}, {1, 1}}));
  // Both copies of (5, 7) must go in one call.
  list.RemoveIf([](const FeaturePoint& p) { return p.x == 5; });
  EXPECT_EQ(list.Points(), (std::vector<FeaturePoint>{{1, 1}}));
  list.Clear();
  EXPECT_TRUE(list.Empty());
}

}  // namespace
}  // namespace tessaly
