/*
 * Checks track scoring on inputs small enough to work out by hand. Percentile is tested alone,
 * then FindReferenceTracks with one reference at a time against two fixed tracks, then
 * SummarizeTracks, where the error at an index belongs to the track at that index.
 */
#include "evaluation/TrackEvaluation.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// The rank is p / 100 * (n - 1) in the sorted values: 95 of five values gives 3.8, so 30 + 0.8 *
// 10 = 38. An empty list gives no value.
TEST(TrackEvaluation, PercentileInterpolatesBetweenRanks) {
  EXPECT_FALSE(Percentile({}, 50));
  EXPECT_EQ(*Percentile({4}, 95), 4);
  EXPECT_EQ(*Percentile({3, 1, 2, 4}, 50), 2.5);
  EXPECT_DOUBLE_EQ(*Percentile({0, 10, 20, 30, 40}, 95), 38);
  EXPECT_EQ(*Percentile({5, 1, 9}, 100), 9);
  EXPECT_EQ(*Percentile({5, 1, 9}, 0), 1);
}

TEST(TrackEvaluation, ReferenceIsFoundInTwoSharedViewsWithinTheTolerance) {
  const std::vector<ObservedTrack> tracks = {
      {{0, 100, 100}, {1, 110, 100}, {2, 120, 100}},
      {{3, 50, 50}, {4, 60, 50}},
  };
  struct Case {
    ObservedTrack reference;
    int viewCount;
    bool found;
  } cases[] = {
      {{{0, 101, 101}, {1, 111.9, 100}}, 5, true},              // both within 2 px
      {{{1, 110, 100}, {2, 122.1, 100}}, 5, false},             // 2.1 px in the second view
      {{{0, 100, 100}, {1, 110, 100}, {3, 50, 50}}, 5, true},   // extra view seen by another track
      {{{0, 100, 100}, {3, 50, 50}}, 5, false},                 // one view in each of two tracks
      {{{2, 120, 100}, {3, 0, 0}, {4, 0, 0}}, 5, false},        // one shared view only
      {{{3, 50, 50}, {4, 60, 50}}, 4, false},                   // view 4 is not scored: one view left
  };
  for (const Case& c : cases) {
    const ReferenceRecall recall = FindReferenceTracks(tracks, {c.reference}, c.viewCount, 2.0);
    EXPECT_EQ(recall.found, c.found ? 1 : 0) << c.reference.front().x << " " << c.viewCount;
    // With four views the last case keeps only view 3, and a reference left with one view drops
    // out of the total too.
    EXPECT_EQ(recall.reference, c.viewCount == 4 ? 0 : 1);
  }
}

TEST(TrackEvaluation, SummaryCountsLengthsAndErrorsOfTracksWithAPoint) {
  const std::vector<ObservedTrack> tracks = {{{0, 1, 1}, {1, 2, 2}}, {{0, 1, 1}, {1, 2, 2}, {2, 3, 3}}, {{0, 1, 1}, {1, 2, 2}}};
  // The middle track has no error: it still counts in tracks and byLength, but not in triangulated
  // or the median of 0.1 and 0.5.
  const TrackScores scores = SummarizeTracks(tracks, {0.5, std::nullopt, 0.1});
  EXPECT_EQ(scores.tracks, 3);
  EXPECT_EQ(scores.byLength.at(2), 2);
  EXPECT_EQ(scores.byLength.at(3), 1);
  EXPECT_EQ(scores.triangulated, 2);
  EXPECT_DOUBLE_EQ(*scores.rmsMedian, 0.3);
  EXPECT_DOUBLE_EQ(*scores.rmsMax, 0.5);
}

}  // namespace
}  // namespace tessaly
