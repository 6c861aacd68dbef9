// --strict: a command that printed any warning ends with exit code 3 (its results still written); one
// that printed none ends as without it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

// Runs detect, run and match on one scene, each with a quiet call and a call that must warn, first
// without and then with --strict. The scene and the first detect are asserted because later calls
// read their files.
TEST(StrictOption, AnyWarningGivesExitCodeThree) {
  TempDir dir;
  ASSERT_EQ(RunCli({"synth", "--out", dir.Path(), "--width", "320", "--height", "240"}).exitCode, 0);
  const std::vector<std::string> images = {"--image1", dir.File("image1.png"), "--image2", dir.File("image2.png")};
  const std::vector<std::string> geometry = {"--cameras", dir.File("P1.P"), dir.File("P2.P"), dir.File("P3.P")};
  // Joins command, images, cameras and the case's own options, in that order. The command is taken
  // by value, so the shared lists stay unchanged for the next call.
  auto call = [&](std::vector<std::string> command, std::vector<std::string> more) {
    command.insert(command.end(), images.begin(), images.end());
    // Only run and match are given the third image. The test looks at command[0], so the command
    // name has to come first.
    if (command[0] != "detect") command.insert(command.end(), {"--image3", dir.File("image3.png")});
    command.insert(command.end(), geometry.begin(), geometry.end());
    command.insert(command.end(), more.begin(), more.end());
    return command;
  };
  const std::vector<std::string> corners = {"--out1", dir.File("1.corners"), "--out2", dir.File("2.corners")};
  ASSERT_EQ(RunCli(call({"detect"}, corners)).exitCode, 0);
  // With no points for image 1, match has nothing to pair, whatever 2.corners holds.
  test::WriteText(dir.File("empty.corners"), "");
  // A threshold no corner of image 1 reaches: too few points (and in run and match 0 matches).
  const std::vector<std::string> none = {"--harris-threshold1", "1000"};
  const struct {
    const char* name;
    std::vector<std::string> quiet, warned;
  } cases[] = {
      {"detect", call({"detect"}, corners),
       call({"detect"}, {"--out1", dir.File("3.corners"), "--out2", dir.File("4.corners"), none[0], none[1]})},
      {"run", call({"run"}, {"--out", dir.File("r"), "--no-pictures"}),
       call({"run"}, {"--out", dir.File("w"), "--no-pictures", "--harris-threshold1", "1000"})},
      {"match", call({"match"}, {"--corners1", dir.File("1.corners"), "--corners2", dir.File("2.corners"), "--out",
                                 dir.File("m.matches")}),
       call({"match"}, {"--corners1", dir.File("empty.corners"), "--corners2", dir.File("2.corners"), "--out",
                        dir.File("m.matches")})},
  };
  for (const auto& c : cases) {
    for (const bool strict : {false, true}) {
      auto quiet = c.quiet, warned = c.warned;
      if (strict) {
        quiet.push_back("--strict");
        warned.push_back("--strict");
      }
      const test::CliResult calm = RunCli(quiet), loud = RunCli(warned);
      // With --strict, an exit code of 0 also shows that the quiet call printed no warning, since
      // one would have given 3.
      EXPECT_EQ(calm.exitCode, 0) << c.name << ": " << calm.err;
      EXPECT_EQ(loud.err.find("warning: ") != std::string::npos, true) << c.name << ": " << loud.err;
      EXPECT_EQ(loud.exitCode, strict ? 3 : 0) << c.name << ": " << loud.err;
      if (strict) {
        EXPECT_NE(loud.err.find("with --strict"), std::string::npos) << loud.err;
      }
    }
  }
}

// Runs tracks twice on the same three views, first with its default error limit and then with one
// that leaves no tracks, to show that this too counts as a warning.
TEST(StrictOption, ASequenceOfAlmostNoTracksIsWarnedOf) {
  TempDir dir;
  ASSERT_EQ(RunCli({"synth", "--out", dir.Path(), "--width", "320", "--height", "240"}).exitCode, 0);
  const std::vector<std::string> call = {"tracks",          "--images",      dir.File("image1.png"), dir.File("image2.png"),
                                         dir.File("image3.png"), "--cameras", dir.File("P1.P"),       dir.File("P2.P"),
                                         dir.File("P3.P"),       "--out",     dir.File("t")};
  const test::CliResult many = RunCli(call);
  EXPECT_EQ(many.exitCode, 0) << many.err;
  // This is part of the warning text expected below, so its absence shows that the default run did
  // not warn.
  EXPECT_EQ(many.err.find("tracks written"), std::string::npos) << many.err;
  // No track within 0 px of its point: none written, said, and a failure with --strict.
  std::vector<std::string> none = call;
  // Added to a copy of the first call, so the error limit and --strict are the only differences
  // between the runs.
  none.insert(none.end(), {"--max-track-error", "0", "--strict"});
  const test::CliResult strict = RunCli(none);
  EXPECT_EQ(strict.exitCode, 3) << strict.err;
  EXPECT_NE(strict.err.find("warning: only 0 tracks written: check the order of the views"), std::string::npos)
      << strict.err;
}

}  // namespace
}  // namespace tessaly
