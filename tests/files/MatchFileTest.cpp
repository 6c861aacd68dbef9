/*
 * Checks the text format for matches, six integers to a line, in both directions. ReadMatchFile
 * returns a plain list that keeps repeated records, and AddMatches merges that list into a Matches
 * set, which drops them. A record that cannot be read ends the reading without failing it, and
 * stoppedEarly says where and why.
 */
#include <gtest/gtest.h>

#include "files/MatchFile.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::TempDir;
using test::WriteText;

Matches MakeSet(const std::vector<Match>& records) {
  Matches set;
  for (const Match& m : records) set.Append(m);
  return set;
}

TEST(MatchFile, WritesSixIntegersPerLineWithMinusSigns) {
  // The smallest int is written as a difference because the literal 2147483648 does not fit an
  // int.
  const Matches set = MakeSet({{1, 2, 3, 4, 5, 6}, {-10, 0, 7, -2147483647 - 1, 2147483647, 0}});
  EXPECT_EQ(FormatMatches(set), "1 2 3 4 5 6\n-10 0 7 -2147483648 2147483647 0\n");
  EXPECT_EQ(FormatMatches(Matches{}), "");
}

TEST(MatchFile, SaveClearAddRestoresTheSetInOrder) {
  TempDir dir;
  Matches set = MakeSet({{5, 6, 7, 8, 9, 10}, {-1, -2, -3, -4, -5, -6}, {1, 2, 3, 4, 5, 6}});
  const std::vector<Match> saved = set.Records();
  std::string error;
  ASSERT_TRUE(WriteMatchFile(dir.File("m.matches"), set, &error)) << error;

  // Emptied first, so that the records compared below can only have come from the file.
  set.RemoveAll();
  FileResult<MatchFileContents> read = ReadMatchFile(dir.File("m.matches"));
  ASSERT_TRUE(read.Ok()) << read.error;
  EXPECT_EQ(read.value.recordsRead, 3);
  EXPECT_TRUE(read.value.stoppedEarly.empty());
  set.AddMatches(read.value.matches);
  EXPECT_EQ(set.Records(), saved);
  // The view count is not among the six numbers in the file; matches that come from it are set to
  // 3.
  for (const Match& m : set) EXPECT_EQ(m.viewCount, 3);

  // Adding the same file again adds nothing.
  set.AddMatches(ReadMatchFile(dir.File("m.matches")).value.matches);
  EXPECT_EQ(set.Records(), saved);
}

TEST(MatchFile, ReadsAnyWhiteSpaceAndKeepsRepeatedLines) {
  TempDir dir;
  WriteText(dir.File("m.matches"), "1 2 3 4 5 6\n1 2 3 4 5 6\n+7\t8\n9 10\r\n-11 12");
  const FileResult<MatchFileContents> read = ReadMatchFile(dir.File("m.matches"));
  ASSERT_TRUE(read.Ok()) << read.error;
  EXPECT_EQ(read.value.matches,
            (std::vector<Match>{{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, -11, 12}}));
  Matches set;
  set.AddMatches(read.value.matches);
  EXPECT_EQ(set.Count(), 2);  // the repeated line adds one match
}

TEST(MatchFile, EndsAtAnIncompleteOrNonIntegerRecordAndDropsIt) {
  const struct {
    const char* text;
    int records;
    const char* why;
  } cases[] = {
      {"1 2 3 4 5 6\n7 8 9\n", 1, "line 2: the last record has only 3 of 6 numbers"},
      {"1 2 3 4 5 6\n7 8 9 1.5 10 11\n1 1 1 1 1 1\n", 1, "line 2: \"1.5\" is not an integer"},
      {"1 2 3 4 5 6\n\n\n7 8 9 10 11 99999999999\n", 1, "line 4: \"99999999999\" is out of the integer range"},
      {"1 2 3 4 5 6 7e0", 1, "line 1: \"7e0\" is not an integer"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteText(dir.File("m.matches"), c.text);
    const FileResult<MatchFileContents> read = ReadMatchFile(dir.File("m.matches"));
    ASSERT_TRUE(read.Ok()) << read.error;
    EXPECT_EQ(read.value.recordsRead, c.records) << c.text;
    EXPECT_EQ(static_cast<int>(read.value.matches.size()), c.records) << c.text;
    EXPECT_NE(read.value.stoppedEarly.find(c.why), std::string::npos) << read.value.stoppedEarly;
  }
}

}  // namespace
}  // namespace tessaly
