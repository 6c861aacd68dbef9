#include <gtest/gtest.h>

#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

// A track file with no track has no views to name: said plainly, not as "views 0--1".
TEST(EvalTracksCommand, AFileWithoutTracksIsRefusedPlainly) {
  TempDir dir;
  test::WriteText(dir.File("P.P"), "1 0 0 0\n0 1 0 0\n0 0 1 0\n");
  for (const char* name : {"empty.csv", "blank.txt"}) {
    test::WriteText(dir.File(name), std::string(name) == "blank.txt" ? "\n\n" : "");
    const test::CliResult result = RunCli({"eval-tracks", "--tracks", dir.File(name), "--cameras", dir.File("P.P")});
    EXPECT_EQ(result.exitCode, 1) << name << ": " << result.out << result.err;
    EXPECT_EQ(result.err, "tessaly-cli eval-tracks: " + dir.File(name) + ": holds no tracks, so there is nothing to score\n");
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

}  // namespace
}  // namespace tessaly
