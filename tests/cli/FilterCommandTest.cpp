/*
 * Runs the filter command on small match files and checks exit code, messages and the written
 * text. A four-record file has its results worked out by hand, a file of 401 lines is compared
 * with Matches filtering the same records directly, and a table of bad files and calls fixes how
 * failures are reported. Each test keeps its files in its own TempDir.
 */
#include <gtest/gtest.h>

#include <random>

#include "files/MatchFile.h"
#include "matching/Matches.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

// A, B, C, D as (x1 y1 x2 y2 x3 y3): every pair with D has a disparity gradient of 2 for images 1-2.
const char kFourRecords[] =
    "0 0 10 0 20 0\n"
    "10 0 20 0 30 0\n"
    "0 10 10 10 20 10\n"
    "10 10 40 10 50 10\n";

TEST(FilterCommand, RemovesInconsistentMatchesAndKeepsTheOrder) {
  TempDir dir;
  const std::string in = dir.File("in.matches"), out = dir.File("out.matches");
  test::WriteText(in, kFourRecords);
  // With 2 neighbours in image 1, A looks at B and C, which shift by 10 as A does: two consistent.
  // B and C each look at A and D: one consistent. D, which shifts by 30, looks at B and C: none.
  // Asking for 1 therefore drops D, and asking for 2 leaves only A. At threshold 2 the pairs with
  // D pass as well, so a gradient equal to the threshold is accepted.
  const struct {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{"--neighbors-considered", "2", "--consistent-neighbors", "1"},
       "0 0 10 0 20 0\n10 0 20 0 30 0\n0 10 10 10 20 10\n"},
      {{"--neighbors-considered", "2", "--consistent-neighbors", "2"}, "0 0 10 0 20 0\n"},
      {{"--neighbors-considered", "2", "--consistent-neighbors", "2", "--disp-grad-threshold", "2"}, kFourRecords},
      {{}, "0 0 10 0 20 0\n10 0 20 0 30 0\n0 10 10 10 20 10\n"},  // 3 neighbours: all the others
      {{"--neighbors-considered", "4"}, kFourRecords},  // not more records than neighbours: skipped
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"filter", "--matches", in, "--out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const test::CliResult result = RunCli(args);
    // The cases share one output file, so a failed run must stop here or the text of the case
    // before would be compared.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::ReadText(out), c.expected) << args.back();
  }
}

TEST(FilterCommand, SameAsTheMatchSetOnALargerFileWithARepeatedLine) {
  TempDir dir;
  const std::string in = dir.File("in.matches");
  std::mt19937 random(3);
  std::uniform_int_distribution<int> offset(0, 9), jitter(-40, 40);
  std::vector<Match> records;
  for (int k = 0; k < 400; ++k) {
    // Cells are 15 apart and offsets reach 9 at most, so different cells stay at least 6 apart and
    // the only repeated record is the one added below.
    const int x = k % 20 * 15 + offset(random), y = k / 20 * 15 + offset(random);
    // Every seventh record, 58 of the 400, shifts by -25 to 55 among neighbours that shift by 15.
    const int d = 15 + (k % 7 == 0 ? jitter(random) : 0);
    records.emplace_back(x, y, x + d, y, x + 2 * d, y);
  }
  records.push_back(records[5]);  // read once, as the dialog adds a file
  Matches written;
  for (const Match& m : records) written.Append(m);
  test::WriteText(in, FormatMatches(written));

  Matches expected;
  expected.AddMatches(records);
  ASSERT_EQ(expected.Count(), 400);
  // The command below gets no filter options, so its defaults have to act like these three values.
  expected.RemoveInconsistentMatches(3, 2, 1.0f);
  // The file may be filtered in place.
  const test::CliResult result = RunCli({"filter", "--matches", in, "--out", in});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(test::ReadText(in), FormatMatches(expected));
  EXPECT_LT(expected.Count(), 400);
  EXPECT_NE(result.out.find("of 400"), std::string::npos) << result.out;
}

TEST(FilterCommand, BadFilesAndUsage) {
  TempDir dir;
  const std::string good = dir.File("good.matches"), out = dir.File("out.matches");
  test::WriteText(good, kFourRecords);
  test::WriteText(dir.File("short.matches"), "0 0 10 0 20 0\n1 2 3 4 5\n");
  test::WriteText(dir.File("real.matches"), "0 0 10 0 20 0.5\n");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string inMessage;
  } cases[] = {
      {{"filter", "--matches", dir.File("none.matches"), "--out", out}, 1, "none.matches"},
      {{"filter", "--matches", dir.File("short.matches"), "--out", out}, 1, "short.matches"},
      {{"filter", "--matches", dir.File("real.matches"), "--out", out}, 1, "real.matches"},
      {{"filter", "--matches", good, "--out", dir.File("no/folder/out.matches")}, 1, "out.matches"},
      {{"filter", "--matches", good}, 2, "--out"},
      {{"filter", "--matches", good, "--out", out, "--neighbors-considered", "3.5"}, 2, "--neighbors-considered"},
      {{"filter", "--matches", good, "--out", out, "--disp-grad-threshold", "x"}, 2, "--disp-grad-threshold"},
  };
  for (const auto& c : cases) {
    const test::CliResult result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.inMessage << ": " << result.err;
    EXPECT_NE(result.err.find(c.inMessage), std::string::npos) << result.err;
  }
  // The usage cases name a good input and this output, so a wrong option value must be found
  // before anything is written.
  EXPECT_FALSE(test::FileExists(out));
}

}  // namespace
}  // namespace tessaly
