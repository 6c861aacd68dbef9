/*
 * Checks match errors against numbers worked out by hand. The errors come either from three
 * cameras, through epipolar distance and transfer into image 3, or from a TruthMap that stores the
 * right positions; both kinds of list then go through Summarize, which counts the errors within a
 * tolerance.
 */
#include "evaluation/MatchEvaluation.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// f = 100, principal point (50, 50); camera 2 one unit along x from camera 1, camera 3 one unit along y. The scene point (0, 0, 10) is seen at (50, 50), (40, 50) and (50, 40).
const ProjectionMatrix kP1{100, 0, 50, 0, 0, 100, 50, 0, 0, 0, 1, 0};
// The fourth column is -f times the shift, so (0, 0, 10) lands at x = (50 * 10 - 100) / 10 = 40.
const ProjectionMatrix kP2{100, 0, 50, -100, 0, 100, 50, 0, 0, 0, 1, 0};
const ProjectionMatrix kP3{100, 0, 50, 0, 0, 100, 50, -100, 0, 0, 1, 0};

TEST(MatchEvaluation, MeasuresEpipolarAndTransferDistancesFromTheCameras) {
  const std::vector<Match> matches = {
      Match(50, 50, 40, 50, 50, 40),  // exact
      Match(50, 50, 40, 53, 90, 90),  // 3 pixels off the epipolar line y = 50; x3 far from anything
      Match(50, 50, 30, 50, 50, 40),  // on the line, so depth 5: x3 should be (50, 30), is 10 away
  };
  const auto errors = EvaluateWithCameras(matches, kP1, kP2, kP3);
  ASSERT_TRUE(errors);
  ASSERT_EQ(errors->size(), 3u);
  EXPECT_NEAR((*errors)[0].image2, 0, 1e-9);
  EXPECT_NEAR((*errors)[0].image3, 0, 1e-9);
  EXPECT_NEAR((*errors)[1].image2, 3, 1e-9);
  // Only a bound, because the rays of x1 and x2 no longer meet and the transferred point depends
  // on how the triangulation settles the misfit; (90, 90) is about 64 pixels from (50, 40).
  EXPECT_GT((*errors)[1].image3, 40);
  EXPECT_NEAR((*errors)[2].image2, 0, 1e-9);
  EXPECT_NEAR((*errors)[2].image3, 10, 1e-9);

  // The x2 errors 0, 3, 0 put two within 2 px with median 0; the x3 errors 0, over 40, and 10 put
  // one within with median 10. Only the first match passes both.
  const EvaluationSummary summary = Summarize(*errors, 2, "cameras");
  EXPECT_EQ(summary.matches, 3);
  EXPECT_EQ(summary.evaluated, 3);
  EXPECT_EQ(summary.withinImage2, 2);
  EXPECT_EQ(summary.withinImage3, 1);
  EXPECT_EQ(summary.withinBoth, 1);
  EXPECT_NEAR(*summary.precision, 1.0 / 3, 1e-12);
  EXPECT_NEAR(*summary.medianImage2, 0, 1e-9);
  EXPECT_NEAR(*summary.medianImage3, 10, 1e-9);
}

TEST(MatchEvaluation, DegenerateFirstCameraGivesNoResult) {
  const ProjectionMatrix flat{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // rank 1
  EXPECT_FALSE(EvaluateWithCameras({Match(1, 1, 1, 1, 1, 1)}, flat, kP2, kP3));
}

TEST(MatchEvaluation, ComparesWithTheTruthAndCountsMatchesWithoutTruthApart) {
  TruthMap truth(100, 100);
  // Only this pixel gets a truth, so the match at (10, 10) stays unknown.
  truth.Set(50, 50, {40, 50}, {50, 40});
  const std::vector<MatchError> errors =
      EvaluateWithTruth({Match(50, 50, 41, 50, 50, 43), Match(10, 10, 10, 10, 10, 10)}, truth);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].known);
  EXPECT_NEAR(errors[0].image2, 1, 1e-9);
  EXPECT_NEAR(errors[0].image3, 3, 1e-9);
  EXPECT_FALSE(errors[1].known);

  // The tolerance admits equality.
  struct Case {
    double tolerance;
    int within;
  };
  for (const Case c : {Case{2, 0}, Case{3, 1}}) {
    const EvaluationSummary summary = Summarize(errors, c.tolerance, "truth");
    EXPECT_EQ(summary.matches, 2);
    EXPECT_EQ(summary.evaluated, 1);
    EXPECT_EQ(summary.withinBoth, c.within) << c.tolerance;
    // Precision is taken over the one evaluated match, not over both: 1 at tolerance 3, not 0.5.
    EXPECT_DOUBLE_EQ(*summary.precision, c.within);
  }
}

TEST(MatchEvaluation, MedianAndEmptySummaries) {
  EXPECT_DOUBLE_EQ(*Median({4, 1, 3, 2}), 2.5);
  EXPECT_DOUBLE_EQ(*Median({5, 1, 3}), 3);
  EXPECT_FALSE(Median({}));

  // With nothing evaluated the precision is absent rather than 0, and both output formats must
  // show that.
  const EvaluationSummary empty = Summarize({}, 2, "truth");
  EXPECT_FALSE(empty.precision);
  EXPECT_NE(FormatSummaryJson(empty).find("\"precision\": null"), std::string::npos);
  EXPECT_NE(FormatSummaryText(empty).find("Precision at 2 px: n/a"), std::string::npos);
}

}  // namespace
}  // namespace tessaly
