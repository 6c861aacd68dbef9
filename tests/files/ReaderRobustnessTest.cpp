// Every reader against bad input: each gives its clear error or its documented partial result.

#include <gtest/gtest.h>

#include "files/FeaturePointFile.h"
#include "files/GeometryFiles.h"
#include "files/MatchFile.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

// One row drives all six reads of a file. The geometry readers must fail with geometryError, while
// the point and match readers succeed with the given counts. The -1 counts of the missing file are
// never compared, because the loop leaves that row earlier.
struct BadInput {
  const char* name;
  std::string content;  // written to the file unless missing
  bool missing;
  // What the geometry readers (.FM, .TM, .P) say; "%d" stands for the count they need.
  const char* geometryError;
  // The point and match readers keep what came before the fault and say why they stopped.
  int pairs;
  // Part of the expected stoppedEarly text. An empty string is a strict expectation too: the
  // reader must then have reached the end without a complaint.
  const char* pointsStop;
  int records;
  const char* matchesStop;
};

// Replaces the first "%d" only and returns a text without one unchanged, so one row can serve
// readers that need 9, 27 or 12 numbers.
std::string Fill(std::string text, int needed) {
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(needed));
  return text;
}

// The explicit length keeps the zero bytes, at which a plain C string would end. The literal is
// split after \x7f because the E that follows is a hex digit and would be taken into the escape.
const std::string kGarbage("\x7f" "ELF\x02\x01\x01\x00\x00\xff\xfe\x80 \x01\x02\n\x00\xc3\x28", 20);

// The counts follow from the numbers before the fault. "word" has eight good ones: four pairs, but
// only one record of six, the other two being dropped. "huge" has seven: three pairs and one
// record.
const BadInput kInputs[] = {
    {"empty", "", false, "holds 0 numbers, %d needed", 0, "", 0, ""},
    {"blank", " \n\t\r\n", false, "holds 0 numbers, %d needed", 0, "", 0, ""},
    {"truncated", "1 2 3\n4 5", false, "holds 5 numbers, %d needed", 2, "only one number", 0,
     "line 1: the last record has only 5 of 6 numbers"},
    {"word", "1 2 3 4 5 6 7 8 nine 10 11 12 13", false, "line 1: number 9 \"nine\" is not a number", 4,
     "\"nine\" is not a number", 1, "\"nine\" is not an integer"},
    {"nan", "1 2\nnan 4 5 6 7 8 9 10 11 12", false, "line 2: number 3 \"nan\" is not a number", 1,
     "line 2: \"nan\" is not a number", 0, "\"nan\" is not an integer"},
    {"inf", "-inf", false, "number 1 \"-inf\" is not a number", 0, "\"-inf\" is not a number", 0,
     "\"-inf\" is not an integer"},
    {"huge", "1 2 3 4 5 6 7 1e400", false, "number 8 \"1e400\" is too large", 3, "\"1e400\" is too large", 1,
     "\"1e400\" is not an integer"},
    {"hex", "0x10 1 2 3 4 5 6 7 8 9 10 11", false, "\"0x10\" is not a number", 0, "\"0x10\" is not a number",
     0, "\"0x10\" is not an integer"},
    {"binary", kGarbage, false, "is not a number", 0, "is not a number", 0, "is not an integer"},
    {"missing", "", true, "cannot open the file", -1, "", -1, ""},
};

TEST(ReaderRobustness, EveryReaderRefusesOrStopsCleanly) {
  test::TempDir dir;
  for (const BadInput& input : kInputs) {
    SCOPED_TRACE(input.name);
    const std::string path = dir.File(std::string(input.name) + ".txt");
    if (!input.missing) test::WriteText(path, input.content);

    // The order must match that of needed below, which is indexed alongside it: 9 numbers for the
    // fundamental matrix, 27 for either tensor layout, 12 for the projection matrix.
    const std::string errors[] = {ReadFundamentalMatrixFile(path).error,
                                  ReadTrifocalTensorFile(path, true).error,
                                  ReadTrifocalTensorFile(path, false).error,
                                  ReadProjectionMatrixFile(path).error};
    const int needed[] = {9, 27, 27, 12};
    for (int r = 0; r < 4; ++r) {
      // Searching backwards from position 0 can match only at the very start, so this demands the
      // path as a prefix.
      EXPECT_EQ(errors[r].rfind(path + ": ", 0), 0u) << errors[r];
      EXPECT_NE(errors[r].find(Fill(input.geometryError, needed[r])), std::string::npos) << errors[r];
    }

    const auto points = ReadFeaturePointFile(path, 1000, 1000, 0);
    const auto matches = ReadMatchFile(path);
    // A file that cannot be opened is an error, unlike a fault inside one, and must leave both
    // results empty.
    if (input.missing) {
      EXPECT_NE(points.error.find(path + ": cannot open the file"), std::string::npos) << points.error;
      EXPECT_NE(matches.error.find(path + ": cannot open the file"), std::string::npos) << matches.error;
      EXPECT_TRUE(points.value.points.Empty());
      EXPECT_TRUE(matches.value.matches.empty());
      continue;
    }
    ASSERT_TRUE(points.Ok()) << points.error;
    ASSERT_TRUE(matches.Ok()) << matches.error;
    EXPECT_EQ(points.value.pairsRead, input.pairs);
    EXPECT_EQ(points.value.points.Count(), input.pairs);
    EXPECT_EQ(matches.value.recordsRead, input.records);
    EXPECT_EQ(static_cast<int>(matches.value.matches.size()), input.records);
    const std::string pointsStop = input.pointsStop, matchesStop = input.matchesStop;
    EXPECT_EQ(points.value.stoppedEarly.empty(), pointsStop.empty()) << points.value.stoppedEarly;
    // Finding an empty string always succeeds, so for rows without a stop the check is the
    // comparison of emptiness just above.
    EXPECT_NE(points.value.stoppedEarly.find(pointsStop), std::string::npos) << points.value.stoppedEarly;
    EXPECT_EQ(matches.value.stoppedEarly.empty(), matchesStop.empty()) << matches.value.stoppedEarly;
    EXPECT_NE(matches.value.stoppedEarly.find(matchesStop), std::string::npos) << matches.value.stoppedEarly;
  }
}

TEST(ReaderRobustness, OnlyFilesAreRead) {
  test::TempDir dir;
  EXPECT_NE(ReadFundamentalMatrixFile(dir.Path()).error.find("is a folder"), std::string::npos);
  EXPECT_NE(ReadMatchFile(dir.Path()).error.find("is a folder"), std::string::npos);
  EXPECT_NE(ReadFeaturePointFile(dir.Path(), 10, 10, 0).error.find("is a folder"), std::string::npos);
  // A device that never ends is refused instead of read.
  EXPECT_NE(ReadMatchFile("/dev/zero").error.find("/dev/zero: is not a regular file"), std::string::npos);
}

TEST(ReaderRobustness, FloatsMustFitSinglePrecisionAndCamerasDouble) {
  test::TempDir dir;
  // 1e39 is above the largest float, about 3.4e38, but well within a double. There are 27 numbers
  // so that the tensor reader cannot fail for want of numbers instead.
  test::WriteText(dir.File("big"), "1e39 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
  EXPECT_NE(ReadFundamentalMatrixFile(dir.File("big")).error.find("\"1e39\" is too large"), std::string::npos);
  EXPECT_NE(ReadTrifocalTensorFile(dir.File("big"), true).error.find("too large"), std::string::npos);
  EXPECT_TRUE(ReadProjectionMatrixFile(dir.File("big")).Ok());
  // The largest float and a value that still rounds down to it are fine.
  test::WriteText(dir.File("edge"), "3.4028235e38 -3.40282356e38 1e-46 0 0 0 0 0 0");
  const auto F = ReadFundamentalMatrixFile(dir.File("edge"));
  ASSERT_TRUE(F.Ok()) << F.error;
  // -3.40282356e38 lies beyond the largest float but less than half a step beyond it, so it rounds
  // back to that float.
  EXPECT_EQ(F.value[1], -3.4028235e38f);
  // 1e-46 is under half of the smallest subnormal float, about 1.4e-45, so it becomes zero and is
  // not refused.
  EXPECT_EQ(F.value[2], 0.0f);
}

}  // namespace
}  // namespace tessaly
