/*
 * Checks that subpixel matches, six coordinates to a record, come back from their text file to
 * within half a thousandth, and that the formatter's bytes equal those of printf on a large set of
 * values. PrintfCoordinate is the plain reference for that comparison. The reading cases show the
 * partial result: complete records before a fault are kept and stoppedEarly gives the reason while
 * Ok() stays true, whereas a missing file is an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "files/SubpixelMatchFile.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::TempDir;
using test::WriteText;

TEST(SubpixelMatchFile, WritesThreeDecimalsAndReadsThemBack) {
  // Chosen for the rounding: 0.0005 goes up to 0.001, 4.9996 carries into 5.000, and -0.0004
  // becomes 0.000 without a sign.
  const std::vector<SubpixelMatch> matches = {{1.23449, 2.0, -3.0004, 4.9996, 640.5, 0.0005},
                                              {-0.0004, 7, 8, 9, 10, 11}};
  EXPECT_EQ(FormatSubpixelMatches(matches),
            "1.234 2.000 -3.000 5.000 640.500 0.001\n0.000 7.000 8.000 9.000 10.000 11.000\n");
  EXPECT_EQ(FormatSubpixelMatches({}), "");
  TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteSubpixelMatchFile(dir.File("matches-subpixel.txt"), matches, &error)) << error;
  const FileResult<SubpixelMatchFileContents> read = ReadSubpixelMatchFile(dir.File("matches-subpixel.txt"));
  ASSERT_TRUE(read.Ok()) << read.error;
  ASSERT_EQ(read.value.matches.size(), 2u);
  EXPECT_TRUE(read.value.stoppedEarly.empty());
  for (size_t k = 0; k < matches.size(); ++k) {
    for (int v = 0; v < 3; ++v) {
      // 0.0005 is written as 0.001, off by the full half thousandth, so the small extra allows for
      // the last bits of the subtraction.
      EXPECT_NEAR(read.value.matches[k].x[v], matches[k].x[v], 0.0005 + 1e-12);
      EXPECT_NEAR(read.value.matches[k].y[v], matches[k].y[v], 0.0005 + 1e-12);
    }
  }
}

// The literal way to write a coordinate: printf of the value rounded to thousandths, zero unsigned.
std::string PrintfCoordinate(double value) {
  // The largest double has 309 digits before the point; sign, point, three decimals and the
  // terminator bring it to 315 characters.
  char number[400];
  // std::round takes halves away from zero, which "%.3f" alone would not do, as it rounds the
  // exact binary value. The product overflows for the largest double, so infinity is the expected
  // output there.
  const double rounded = std::round(value * 1000) / 1000;
  // Negative zero compares equal to 0, so this test also removes the sign from small negative
  // values that rounded to nothing.
  std::snprintf(number, sizeof number, "%.3f", rounded == 0 ? 0.0 : rounded);
  return number;
}

TEST(SubpixelMatchFile, WritesEveryCoordinateAsPrintfDoes) {
  std::vector<double> values = {0.0, -0.0, 0.0004999, 0.0005, -0.0005, -0.0004999, 0.9995, -0.9995, 1e-300,
                                 999.9996, -1234.5675, 4503599627.3704995, 9.99999e11, 1e12, -1e12, 1.5e12, 1e300,
                                 -1e300, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), std::nan("")};
  // A fixed seed, so that a mismatch comes up again on the next run.
  std::mt19937_64 random(14);
  for (double scale : {1.0, 1e3, 1e5, 1e9, 1e12}) {
    std::uniform_real_distribution<double> spread(-scale, scale);
    for (int k = 0; k < 20000; ++k) values.push_back(spread(random));
  }
  // Halfway between thousandths, where the rounding decides.
  for (int k = -3000; k <= 3000; ++k) values.push_back(k / 1000.0 + 0.0005);
  // Values are taken six at a time to fill a record, and a tail shorter than six is left out. The
  // assertion stops at the first differing record, which keeps a broken formatter from flooding
  // the log.
  for (size_t k = 0; k + 6 <= values.size(); k += 6) {
    const double* v = &values[k];
    std::string expected;
    for (int i = 0; i < 6; ++i) expected += PrintfCoordinate(v[i]) + (i < 5 ? " " : "\n");
    ASSERT_EQ(FormatSubpixelMatches({{v[0], v[1], v[2], v[3], v[4], v[5]}}), expected);
  }
}

TEST(SubpixelMatchFile, ReadsIntegerMatchFilesAndStopsAtWhatIsNoNumber) {
  TempDir dir;
  struct Case {
    const char* text;
    size_t records;
    const char* stop;  // part of the message, or "" when the file reads to its end
  };
  // Records are counted in numbers, not lines: the second case has twelve on one line and gives
  // two. In the third, "x" comes after two good numbers of the second record, and that unfinished
  // record is dropped.
  const Case cases[] = {
      {"1 2 3 4 5 6\n-7 8 9 10 11 12\n", 2, ""},
      {"1 2 3 4 5 6 1.5e1 2 3 4 5 6", 2, ""},  // line breaks carry no meaning
      {"1 2 3 4 5 6\n1 2 x 4 5 6\n", 1, "line 2: \"x\" is not a decimal number"},
      {"1 2 3 4 5 6\n1 2 nan 4 5 6\n", 1, "is not a decimal number"},
      {"1 2 3 4 5 6\n1 2 3\n", 1, "line 2: the last record has only 3 of 6 numbers"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    WriteText(dir.File("m.txt"), c.text);
    const FileResult<SubpixelMatchFileContents> read = ReadSubpixelMatchFile(dir.File("m.txt"));
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(read.value.matches.size(), c.records) << c.text;
    if (*c.stop) {
      EXPECT_NE(read.value.stoppedEarly.find(c.stop), std::string::npos) << read.value.stoppedEarly;
      EXPECT_NE(read.value.stoppedEarly.find("m.txt"), std::string::npos) << read.value.stoppedEarly;
    } else {
      EXPECT_TRUE(read.value.stoppedEarly.empty()) << read.value.stoppedEarly;
    }
  }
  // The file still holds the text of the last case, which must stay the empty one for this count
  // to be zero.
  EXPECT_EQ(ReadSubpixelMatchFile(dir.File("m.txt")).value.matches.size(), 0u);
  const FileResult<SubpixelMatchFileContents> missing = ReadSubpixelMatchFile(dir.File("none.txt"));
  EXPECT_FALSE(missing.Ok());
  EXPECT_NE(missing.error.find("none.txt"), std::string::npos);
}

}  // namespace
}  // namespace tessaly
