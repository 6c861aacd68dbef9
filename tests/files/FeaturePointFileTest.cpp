/*
 * Checks how text files of x y pairs become feature points and back. The reader filters pairs by
 * an image size and a radius, cuts the numbers to whole pixels and drops repeats, while its
 * counters and the stoppedEarly text tell what happened to the rest. The writer applies no such
 * filter, so a point it writes can be missing when the file is read again.
 */
#include <gtest/gtest.h>

#include <climits>

#include "files/FeaturePointFile.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::TempDir;
using test::WriteText;

// Also fails the test if reading stopped early, so it suits only texts that are readable to the
// end. The defaults give the bounds 4 <= x, y < 96.
std::vector<FeaturePoint> Read(const std::string& text, int width = 100, int height = 100, int r = 4) {
  TempDir dir;
  WriteText(dir.File("p.corners"), text);
  const FileResult<FeaturePointFileContents> result = ReadFeaturePointFile(dir.File("p.corners"), width, height, r);
  EXPECT_TRUE(result.Ok()) << result.error;
  EXPECT_TRUE(result.value.stoppedEarly.empty()) << result.value.stoppedEarly;
  return result.value.points.Points();
}

TEST(FeaturePointFile, KeepsPairsInsideTheBoundsComparedBeforeTruncation) {
  // W = H = 100, r = 4: 4 <= x < 96 on the numbers as read.
  const struct {
    const char* text;
    std::vector<FeaturePoint> expected;
  } cases[] = {
      {"95.99 50\n", {{95, 50}}},
      {"96 50\n", {}},
      {"4 50\n", {{4, 50}}},
      {"3.99 50\n", {}},
      {"50 95.99\n50 96\n50 4\n50 3.99\n", {{50, 95}, {50, 4}}},
      {"-5 50\n1e300 50\n50 12.9\n", {{50, 12}}},
      {"10 20 30 40", {{10, 20}, {30, 40}}},        // pairs span any white space; last line unterminated
      {"10\n20\t30\r\n\n  40\n", {{10, 20}, {30, 40}}},
      {"30 40\n10 20\n30 40\n", {{30, 40}, {10, 20}}},  // file order, a repeated position kept once
      {"30 40\n30.5 40.9\n", {{30, 40}}},                 // the same pixel after truncation
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.expected) << c.text;
  // The lower bound is inclusive: with radius 3 the range is 3 <= x < 97.
  EXPECT_EQ(Read("3 3\n", 100, 100, 3), (std::vector<FeaturePoint>{{3, 3}}));  // a smaller radius keeps more
  // The height of 60 and radius of 10 end y below 50, although x = 50 is well inside its limit of
  // 90.
  EXPECT_EQ(Read("50 50\n", 100, 60, 10), (std::vector<FeaturePoint>{}));      // y bound uses the height
  // A radius of -2^31 lets the bounds reach past the integers: only pairs that fit a pixel are kept.
  EXPECT_EQ(Read("2147483647.5 -2147483648\n2147483700 50\n50 2147483648\n", 100, 100, INT_MIN),
            (std::vector<FeaturePoint>{{2147483647, -2147483648}}));
}

TEST(FeaturePointFile, CountsTheRepeatedPositionsItDrops) {
  TempDir dir;
  WriteText(dir.File("p.corners"), "10 20\n10 20\n30 40\n10 20\n2 2\n2 2\n");
  const FileResult<FeaturePointFileContents> result = ReadFeaturePointFile(dir.File("p.corners"), 100, 100, 4);
  ASSERT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(result.value.points.Points(), (std::vector<FeaturePoint>{{10, 20}, {30, 40}}));
  // Counts the pairs read, kept or not: two kept, two repeats and two outside the bounds.
  EXPECT_EQ(result.value.pairsRead, 6);
  EXPECT_EQ(result.value.duplicatesDropped, 2);  // pairs outside the bounds are skipped, not counted
}

TEST(FeaturePointFile, StopsAtTheFirstPairThatCannotBeReadAndSaysWhere) {
  TempDir dir;
  WriteText(dir.File("p.corners"), "10 20\n30 40\n50 x\n60 70\n");
  const FileResult<FeaturePointFileContents> result = ReadFeaturePointFile(dir.File("p.corners"), 100, 100, 4);
  ASSERT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(result.value.points.Points(), (std::vector<FeaturePoint>{{10, 20}, {30, 40}}));
  EXPECT_EQ(result.value.pairsRead, 2);
  EXPECT_NE(result.value.stoppedEarly.find("line 3"), std::string::npos) << result.value.stoppedEarly;
  EXPECT_NE(result.value.stoppedEarly.find("\"x\" is not a number"), std::string::npos);
}

TEST(FeaturePointFile, WritesOneLinePerPointAndReadsItBack) {
  FeaturePointList points;
  points.Append(12, 7);
  points.Append(-3, 0);
  points.Append(99, 1000);
  EXPECT_EQ(FormatFeaturePoints(points), "12 7\n-3 0\n99 1000\n");
  EXPECT_EQ(FormatFeaturePoints(FeaturePointList{}), "");

  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteFeaturePointFile(dir.File("p.corners"), points, &error)) << error;
  // Radius 0 sets the lower bound to 0, so -3 0 is read and counted but not kept.
  const auto back = ReadFeaturePointFile(dir.File("p.corners"), 2000, 2000, 0);
  ASSERT_TRUE(back.Ok());
  EXPECT_EQ(back.value.points.Points(), (std::vector<FeaturePoint>{{12, 7}, {99, 1000}}));
  EXPECT_EQ(back.value.pairsRead, 3);
  // An empty list must replace the three old lines with an empty file, not leave them in place.
  ASSERT_TRUE(WriteFeaturePointFile(dir.File("p.corners"), FeaturePointList{}, &error)) << error;
  EXPECT_EQ(test::ReadText(dir.File("p.corners")), "");
}

}  // namespace
}  // namespace tessaly
