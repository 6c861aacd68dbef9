/*
 * Runs the eval command on small files whose errors can be worked out by hand, then checks exit
 * codes, JSON fields and printed text. A fresh Fixture gives each test its own folder of cameras,
 * matches and truth, and Join appends the camera arguments to a call. The first two tests score
 * against cameras and against truth; the last two tell a wrong call (exit 2) from an unusable file
 * (exit 1).
 */
#include <cmath>

#include <gtest/gtest.h>

#include "cli/JsonFields.h"
#include "evaluation/TruthMap.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::JsonField;
using test::RunCli;
using test::TempDir;
using test::WriteText;

// f = 100, principal point (50, 50); camera 2 one unit along x, camera 3 one unit along y. The scene
// point (0, 0, 10) is seen at (50, 50), (40, 50) and (50, 40).
struct Fixture {
  TempDir dir;
  Fixture() {
    WriteText(dir.File("1.P"), "100 0 50 0\n0 100 50 0\n0 0 1 0\n");
    WriteText(dir.File("2.P"), "100 0 50 -100\n0 100 50 0\n0 0 1 0\n");
    WriteText(dir.File("3.P"), "100 0 50 0\n0 100 50 -100\n0 0 1 0\n");
    WriteText(dir.File("m.matches"),
              "50 50 40 50 50 40\n"    // exact
              "50 50 40 53 90 90\n"    // 3 pixels off the epipolar line, x3 far off
              "50 50 30 50 50 40\n");  // depth 5 by x2, so x3 should be (50, 30): 10 pixels off
    // Only pixel (50, 50) of the map gets a truth, so a match starting elsewhere has none.
    // GoogleTest's ASSERT macros cannot be used in a constructor, hence ADD_FAILURE.
    TruthMap truth(100, 100);
    truth.Set(50, 50, {40, 50}, {50, 40});
    std::string error;
    if (!truth.Write(dir.File("truth.png"), &error)) ADD_FAILURE() << error;
  }
  std::vector<std::string> Cameras() const { return {"--cameras", dir.File("1.P"), dir.File("2.P"), dir.File("3.P")}; }
};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EvalCommand, ReportsDistancesFromTheCameras) {
  const Fixture f;
  const test::CliResult json = RunCli(Join({"eval", "--matches", f.dir.File("m.matches"), "--json"}, f.Cameras()));
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(JsonField(json.out, "matches"), 3);
  EXPECT_EQ(JsonField(json.out, "evaluated"), 3);
  // Errors are 0, 3 and 0 pixels in image 2, and 0, well over 10, and 10 in image 3. Only the
  // first match passes in both images, so precision is 1/3; the medians are 0 and 10.
  EXPECT_EQ(JsonField(json.out, "within_tolerance_image2"), 2);
  EXPECT_EQ(JsonField(json.out, "within_tolerance_image3"), 1);
  EXPECT_EQ(JsonField(json.out, "within_tolerance"), 1);
  EXPECT_NEAR(JsonField(json.out, "precision"), 1.0 / 3, 1e-5);
  EXPECT_NEAR(JsonField(json.out, "median_error_image2"), 0, 1e-6);
  EXPECT_NEAR(JsonField(json.out, "median_error_image3"), 10, 1e-5);

  // A tolerance of 3 takes in the match 3 pixels off the line in image 2.
  const test::CliResult text =
      RunCli(Join({"eval", "--matches", f.dir.File("m.matches"), "--tolerance", "3"}, f.Cameras()));
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // An error equal to the tolerance counts as within it. The combined count stays at 1 because a
  // match must pass in both images at once.
  EXPECT_NE(text.out.find("Within 3 px: 1 (image 2: 3, image 3: 1)"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Precision at 3 px: 33.3 %"), std::string::npos) << text.out;
}

TEST(EvalCommand, ComparesWithTheTruthAndLeavesOutMatchesWithoutIt) {
  const Fixture f;
  // The first match is 1 pixel off the truth in image 2 and 3 pixels off in image 3. The second
  // starts at a pixel without truth: it counts as a match but not as evaluated, so precision is 1
  // of 1.
  WriteText(f.dir.File("t.matches"), "50 50 41 50 50 43\n10 10 10 10 10 10\n");
  const test::CliResult run = RunCli(
      {"eval", "--matches", f.dir.File("t.matches"), "--truth", f.dir.Path(), "--tolerance", "3", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(JsonField(run.out, "matches"), 2);
  EXPECT_EQ(JsonField(run.out, "evaluated"), 1);
  EXPECT_EQ(JsonField(run.out, "precision"), 1);
  EXPECT_NEAR(JsonField(run.out, "median_error_image2"), 1, 1e-6);
  EXPECT_NEAR(JsonField(run.out, "median_error_image3"), 3, 1e-6);
}

TEST(EvalCommand, WrongCallsExit2) {
  const Fixture f;
  const std::string m = f.dir.File("m.matches");
  // The files named here exist and are well formed, so exit code 2 can come only from the
  // arguments: a missing, doubled or incomplete reference, no matches, or an unusable tolerance.
  const std::vector<std::vector<std::string>> calls = {
      {"eval", "--truth", f.dir.Path()},
      {"eval", "--matches", m},
      Join({"eval", "--matches", m, "--truth", f.dir.Path()}, f.Cameras()),
      {"eval", "--matches", m, "--cameras", f.dir.File("1.P"), f.dir.File("2.P")},
      {"eval", "--matches", m, "--truth", f.dir.Path(), "--tolerance", "-1"},
      {"eval", "--matches", m, "--truth", f.dir.Path(), "--tolerance", "two"},
  };
  for (const auto& call : calls) {
    const test::CliResult run = RunCli(call);
    EXPECT_EQ(run.exitCode, 2) << call.size() << " arguments: " << run.err;
  }
}

TEST(EvalCommand, BadFilesExit1NamingTheFile) {
  const Fixture f;
  WriteText(f.dir.File("cut.matches"), "50 50 40 50 50 40\n1 2 3\n");
  WriteText(f.dir.File("words.matches"), "50 50 forty 50 50 40\n");
  WriteText(f.dir.File("short.P"), "1 0 0 0 0 1 0 0 0 0 1\n");
  const std::string m = f.dir.File("m.matches");
  struct Case {
    std::vector<std::string> call;
    std::string named;
  };
  // Each case has one bad path among good files, so the name in the error output shows which was
  // blamed.
  const std::vector<Case> cases = {
      {Join({"eval", "--matches", f.dir.File("none.matches")}, f.Cameras()), "none.matches"},
      {Join({"eval", "--matches", f.dir.File("cut.matches")}, f.Cameras()), "cut.matches"},
      {Join({"eval", "--matches", f.dir.File("words.matches")}, f.Cameras()), "words.matches"},
      {{"eval", "--matches", m, "--cameras", f.dir.File("1.P"), f.dir.File("short.P"), f.dir.File("3.P")}, "short.P"},
      {{"eval", "--matches", m, "--truth", f.dir.File("nowhere")}, "truth.png"},
  };
  for (const Case& c : cases) {
    const test::CliResult run = RunCli(c.call);
    EXPECT_EQ(run.exitCode, 1) << c.named << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tessaly
