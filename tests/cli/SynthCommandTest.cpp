/*
 * Runs the synth command into temporary folders and checks what it leaves there. One test compares
 * whole files between seeds; another reads the geometry and truth back, checks them against each
 * other point by point, and then passes matches built from the truth to eval. The last one checks
 * the exit codes of calls that must fail. Each test makes its own folders, so none relies on
 * another having run.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "cli/JsonFields.h"
#include "evaluation/TruthMap.h"
#include "files/GeometryFiles.h"
#include "matching/Matches.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

// Only the files named here are compared between two runs of the same seed.
const char* const kFiles[] = {"image1.png", "image2.png", "image3.png", "P1.P", "P2.P",
                              "P3.P",       "F.FM",       "T.TM",       "truth.png"};

// The scene subfolder is not made here, so a successful run also shows that synth creates its
// output folder.
test::CliResult Synth(const TempDir& dir, const std::string& seed) {
  return RunCli({"synth", "--out", dir.Path() + "/scene", "--width", "160", "--height", "120", "--seed", seed});
}

TEST(SynthCommand, SameSeedWritesIdenticalFilesAndAnotherSeedDoesNot) {
  TempDir first, second, other;
  for (const TempDir* dir : {&first, &second}) {
    const test::CliResult run = Synth(*dir, "5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  ASSERT_EQ(Synth(other, "6").exitCode, 0);
  for (const char* name : kFiles) {
    const std::string a = test::ReadText(first.Path() + "/scene/" + name);
    // Two empty texts would compare equal, so the content is checked before the comparison.
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, test::ReadText(second.Path() + "/scene/" + name)) << name;
  }
  // One differing image is enough to show that the seed has an effect; the other files are not
  // compared across seeds.
  EXPECT_NE(test::ReadText(first.Path() + "/scene/image1.png"), test::ReadText(other.Path() + "/scene/image1.png"));
}

// The files agree with each other: the true x2 lies on the epipolar line of F, the tensor (read in
// the default order) transfers x1 and the true x2 to the true x3, and matches made from the truth score
// perfectly against both the truth and the cameras.
TEST(SynthCommand, GeometryFilesAndTruthAgree) {
  TempDir dir;
  ASSERT_EQ(Synth(dir, "1").exitCode, 0);
  const std::string scene = dir.Path() + "/scene/";
  const FileResult<FundamentalMatrix> F = ReadFundamentalMatrixFile(scene + "F.FM");
  const FileResult<TrifocalTensor> T = ReadTrifocalTensorFile(scene + "T.TM", true);
  const FileResult<TruthMap> truth = TruthMap::Read(scene + "truth.png");
  ASSERT_TRUE(F.Ok() && T.Ok() && truth.Ok()) << F.error << T.error << truth.error;
  Matches geometry;
  geometry.SetFundamentalMatrix(F.value.data());
  geometry.SetTrifocalTensor(T.value.data());

  std::string matchLines;
  int checked = 0;
  // Steps of 9 from 4 give 13 rows and 18 columns, 234 pixels at most; those without a true match
  // are skipped.
  for (int y = 4; y < 120; y += 9) {
    for (int x = 4; x < 160; x += 9) {
      ImagePoint in2, in3;
      if (!truth.value.Get(x, y, in2, in3)) continue;
      float line[3];
      geometry.EpipolarLine(x, y, line);
      // Dividing by the length of (a, b) turns the line's value into pixels, whatever its scale:
      // for the line (0, 2, -100) and the point (7, 51) it is |102 - 100| / 2 = 1.
      const double distance = std::abs(line[0] * in2.x + line[1] * in2.y + line[2]) / std::hypot(line[0], line[1]);
      EXPECT_LT(distance, 0.05) << x << "," << y;
      const int x2 = static_cast<int>(std::lround(in2.x)), y2 = static_cast<int>(std::lround(in2.y));
      int out[2];
      geometry.TransferPoint(x, y, x2, y2, out);
      // Rounding x2 takes it up to 0.7 pixels off the epipolar line, which moves x3 by about as much or
      // a little more, and the transfer truncates; a wrong tensor misses by tens of pixels.
      EXPECT_LT(std::hypot(out[0] - in3.x, out[1] - in3.y), 3.0) << x << "," << y;
      matchLines += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x2) + " " +
                    std::to_string(y2) + " " + std::to_string(std::lround(in3.x)) + " " +
                    std::to_string(std::lround(in3.y)) + "\n";
      ++checked;
    }
  }
  // Without this, a truth map with hardly any entries would pass the loop almost unchecked.
  ASSERT_GT(checked, 100);

  test::WriteText(dir.File("truth.matches"), matchLines);
  // Rounding moves a point by at most half a pixel per axis, about 0.71 in all, so a tolerance of
  // 2 leaves room and every match must count as correct.
  const test::CliResult byTruth =
      RunCli({"eval", "--matches", dir.File("truth.matches"), "--truth", scene, "--tolerance", "2", "--json"});
  const test::CliResult byCameras = RunCli({"eval", "--matches", dir.File("truth.matches"), "--cameras",
                                            scene + "P1.P", scene + "P2.P", scene + "P3.P", "--tolerance", "2",
                                            "--json"});
  for (const test::CliResult* result : {&byTruth, &byCameras}) {
    ASSERT_EQ(result->exitCode, 0) << result->err;
    EXPECT_EQ(test::JsonField(result->out, "evaluated"), checked) << result->out;
    EXPECT_EQ(test::JsonField(result->out, "precision"), 1.0) << result->out;
  }
}

TEST(SynthCommand, WrongCallsExit2AndAnUnwritableFolderExits1) {
  TempDir dir;
  const std::string out = dir.Path() + "/scene";
  // After the first call, which has no options, each call has a usable --out and a single bad
  // option, so that option must be what is refused.
  const std::vector<std::vector<std::string>> wrongCalls = {
      {"synth"},
      {"synth", "--out", out, "--width", "8"},
      {"synth", "--out", out, "--height", "2001"},
      {"synth", "--out", out, "--seed", "-1"},
      {"synth", "--out", out, "--seed", "one"},
      {"synth", "--out", out, "--colour"},
  };
  for (const auto& call : wrongCalls) {
    const test::CliResult run = RunCli(call);
    EXPECT_EQ(run.exitCode, 2) << call.back() << ": " << run.err;
    EXPECT_FALSE(test::FileExists(out));
  }
  // A regular file stands where the parent folder should be, so the scene folder cannot be created
  // whatever rights the user has. The arguments themselves are valid, hence exit code 1 and not 2.
  test::WriteText(dir.File("file"), "in the way");
  const test::CliResult blocked = RunCli({"synth", "--out", dir.File("file") + "/scene", "--width", "16"});
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_NE(blocked.err.find(dir.File("file")), std::string::npos) << blocked.err;
}

}  // namespace
}  // namespace tessaly
