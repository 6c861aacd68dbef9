/*
 * Runs the match subcommand on files in a temporary folder and compares the match file it writes,
 * byte for byte, with what the matchers give when the test calls them directly. The fixture writes
 * pictures, points and geometry before each test, and both sides read the same picture and point
 * files. The geometry goes to the command as text but stays in memory for the direct call. Further
 * tests look at the warnings on stderr and at the exit codes and messages of refused calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "detection/EpCornerDetector.h"
#include "files/FeaturePointFile.h"
#include "files/MatchFile.h"
#include "imaging/LoadGrayImage.h"
#include "matching/MatchingScenes.h"
#include "matching/Matches.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::NumberText;
using test::TempDir;

// A textured triplet whose image 2 is image 1 moved right by 6 and image 3 moved left by 6, with the
// shift geometry (rows as epipolar lines) and feature points on a grid, some too near the border.
class MatchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const GrayImage texture = test::MakeTexture(96, 72, 41);
    test::SaveGray(texture, image1);
    test::SaveGray(scenes::Shifted(texture, 6), image2);
    test::SaveGray(scenes::Shifted(texture, -6), image3);
    std::mt19937 random(1);
    scenes::SetShiftGeometry(geometry, random, 0.0f);
    // The command reads these 9 and 27 numbers as text, while the Expected functions start from
    // geometry itself, so the texts must be exact enough to lead to the same matches.
    test::WriteText(fm, NumberText(geometry.CopyFundamentalMatrix().data(), 9));
    test::WriteText(tm, NumberText(geometry.TrifocalTensor().data(), 27));
    std::string points1, points2;
    // The grid has 23 columns (x = 1 to 89) and 14 rows (y = 2 to 67). At window radius 4, image 1
    // loses the column x = 1 and the row y = 2; image 2, with its points 6 further right, loses x
    // = 95 and the same row. Each keeps 22 x 13 = 286 points, the count the warnings test looks
    // for.
    for (int y = 2; y < 72; y += 5) {
      for (int x = 1; x < 90; x += 4) {
        points1 += std::to_string(x) + " " + std::to_string(y) + "\n";
        points2 += std::to_string(x + 6) + " " + std::to_string(y) + "\n";
      }
    }
    test::WriteText(corners1, points1);
    test::WriteText(corners2, points2);
  }

  // extra is appended to a call that is already complete, so it can add options but not replace
  // one: a second --out is refused as given twice. withCorners1 relies on the corners1 path
  // standing at index 8.
  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> args{"match",      "--image1", image1, "--image2", image2, "--image3",
                                  image3,       "--corners1", corners1, "--corners2", corners2, "--fm",
                                  fm,           "--tm",     tm,     "--no-pvt", "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // Reads the points with the border rule of window radius r: those too near the edge for the
  // window are left out, which is why the size of their own image is needed.
  FeaturePointList Points(const std::string& path, const GrayImage& image, int r) const {
    return ReadFeaturePointFile(path, image.Width(), image.Height(), r).value.points;
  }

  // What the matchers give on the same files.
  std::string ExpectedCorrelation(int r, float t, float e, int s) const {
    const GrayImage a = *LoadGrayImage(image1), b = *LoadGrayImage(image2), c = *LoadGrayImage(image3);
    // Matching goes into a copy, so the matches of one call do not end up in the geometry the next
    // call starts from.
    Matches matches = geometry;
    matches.MatchByCorrelation(a, b, c, Points(corners1, a, r), Points(corners2, b, r), r, t, e, s);
    return FormatMatches(matches);
  }
  // scale serves the derivatives of images 1 and 2 computed here, matcherScale what the matcher
  // computes from image 3.
  std::string ExpectedEpipolar(float scale, float matcherScale, int diameter, float threshold) const {
    const GrayImage a = *LoadGrayImage(image1), b = *LoadGrayImage(image2), c = *LoadGrayImage(image3);
    EpCornerDetector d1(a.Width(), a.Height()), d2(b.Width(), b.Height());
    d1.LoadSource(a);
    d1.ComputeDerivatives(scale, diameter);
    d2.LoadSource(b);
    d2.ComputeDerivatives(scale, diameter);
    Matches matches = geometry;
    // Radius 4 and the values 1.0, 50.0 and 90.0 are not among the options the epipolar test
    // passes, so the results agree only while these equal the command's defaults. Whoever changes
    // such a default must change it here too.
    matches.MatchByEpipolarGradient(a, b, c, d1.GetDerivativeX(), d1.GetDerivativeY(), d2.GetDerivativeX(),
                                    d2.GetDerivativeY(), Points(corners1, a, 4), Points(corners2, b, 4), threshold,
                                    1.0f, 50.0f, matcherScale, diameter, 90.0f);
    return FormatMatches(matches);
  }

  // Must stay ahead of the paths below: they are initialised from dir, and members are initialised
  // in the order of their declaration.
  TempDir dir;
  Matches geometry;
  const std::string image1 = dir.File("one.png"), image2 = dir.File("two.png"), image3 = dir.File("three.png");
  const std::string fm = dir.File("f.FM"), tm = dir.File("t.TM");
  const std::string corners1 = dir.File("one.corners"), corners2 = dir.File("two.corners");
  const std::string out = dir.File("out.matches");
};

TEST_F(MatchCommand, CorrelationWritesWhatTheMatcherFinds) {
  // The first row passes no options and so pins the defaults: correlation with radius 4, threshold
  // 0.5, --epipolar-distance2 1 and --search-radius3 2. The second changes all four numbers, so an
  // ignored option would show.
  const struct {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{}, ExpectedCorrelation(4, 0.5f, 1.0f, 2)},
      {{"--method", "correlation", "--window-radius", "3", "--correlation-threshold", "0.8", "--epipolar-distance2",
        "4", "--search-radius3", "1"},
       ExpectedCorrelation(3, 0.8f, 4.0f, 1)},
  };
  for (const auto& c : cases) {
    const test::CliResult result = RunCli(Args(c.options));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::ReadText(out), c.expected);
    EXPECT_NE(c.expected.find('\n'), std::string::npos);  // the scene does give matches
  }
}

TEST_F(MatchCommand, EpipolarKernelsGetTheScaleCutToAWholeNumber) {
  // Derivatives of images 1 and 2 at 2.5, the matcher's image-3 kernels at 2, as the dialog does it.
  const std::string expected = ExpectedEpipolar(2.5f, 2.0f, 7, 80.0f);
  const test::CliResult result = RunCli(Args({"--method", "epipolar", "--derivative-scale", "2.5",
                                              "--filter-diameter", "7", "--eg-match-threshold", "80"}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(test::ReadText(out), expected);
  EXPECT_NE(expected.find('\n'), std::string::npos);
  // Were both results equal, the comparison above would also pass for a command that hands 2.5 to
  // the matcher uncut.
  EXPECT_NE(expected, ExpectedEpipolar(2.5f, 2.5f, 7, 80.0f));  // the cut makes a difference here
}

// The warnings of 'run' where they apply to 'match': on stderr, exit code 0, the matches still written.
// The wrong tensor order is shown on the synthetic scene: with rows as epipolar lines (the shift
// geometry) both orders transfer alike.
TEST_F(MatchCommand, WarnsOfResultsThatCannotBeRight) {
  const std::string scene = dir.File("scene");
  const test::CliResult synth = RunCli({"synth", "--out", scene, "--width", "160", "--height", "120"});
  ASSERT_EQ(synth.exitCode, 0) << synth.err;
  std::string few, outside;
  for (int k = 0; k < 12; ++k) few += std::to_string(10 + 6 * k) + " 30\n";
  for (int k = 0; k < 40; ++k) outside += std::to_string(k) + " 1\n";  // all within the window radius of the edge
  test::WriteText(dir.File("few.corners"), few);
  test::WriteText(dir.File("outside.corners"), outside);
  // Builds its own list because Args holds --no-pvt, which here has to be the one difference
  // between the quiet call and the warned one. The grid made for 96 x 72 fits into these 160 x 120
  // pictures.
  auto onScene = [&](std::vector<std::string> options) {
    std::vector<std::string> args = {"match", "--corners1", corners1, "--corners2", corners2, "--out", out};
    for (const char* k : {"1", "2", "3"}) args.insert(args.end(), {std::string("--image") + k, scene + "/image" + k + ".png"});
    args.insert(args.end(), {"--fm", scene + "/F.FM", "--tm", scene + "/T.TM"});
    args.insert(args.end(), options.begin(), options.end());
    return args;
  };
  auto withCorners1 = [&](const std::string& file, std::vector<std::string> options) {
    std::vector<std::string> args = Args(options);
    args[8] = file;  // after "--corners1"
    return args;
  };
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> says;
  } cases[] = {
      {Args({}), {}},
      {onScene({}), {}},
      {onScene({"--no-pvt"}), {"F and T disagree", "read it without --no-pvt (dialog: check \"PVT Tensor\")"}},
      {withCorners1(dir.File("few.corners"), {}),
       {"image 1 has only 12 feature points in its point file", "--corners-per-megapixel"}},
      {Args({"--correlation-threshold", "1.5"}), {"0 matches: the matcher paired none of the 286 and 286"}},
      {withCorners1(dir.File("outside.corners"), {"--method", "epipolar"}),
       {"image 1 has only 0", "0 matches: the point file of image 1 gives no feature points"}},
  };
  for (const auto& c : cases) {
    const test::CliResult result = RunCli(c.args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(test::FileExists(out));
    EXPECT_EQ(result.err.find("warning:") == std::string::npos, c.says.empty()) << result.err;
    for (const std::string& text : c.says) EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
    // With a single expected text, the first and the last "warning:" must be the same one. At
    // threshold 1.5, for example, all 286 points are present, so a warning about too few points
    // would be wrong.
    if (c.says.size() == 1) {
      EXPECT_EQ(result.err.find("warning:"), result.err.rfind("warning:")) << result.err;
    }
  }
}

TEST_F(MatchCommand, BadFilesAndUsage) {
  test::WriteText(dir.File("bad.corners"), "10 20\n30 forty\n");
  // Exit code 1 stands for a file that cannot be read or written, 2 for a call that is wrong in
  // itself. Rows that change or drop an option of Args spell out the whole call, since a repeated
  // option fails first: the doubled --out ends with 2 although its folder is missing as well.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string inMessage;
  } cases[] = {
      {{"match", "--image1", dir.File("none.png"), "--image2", image2, "--image3", image3, "--corners1", corners1,
        "--corners2", corners2, "--fm", fm, "--tm", tm, "--out", out},
       1, "none.png"},
      {{"match", "--image1", image1, "--image2", image2, "--image3", image3, "--corners1", dir.File("bad.corners"),
        "--corners2", corners2, "--fm", fm, "--tm", tm, "--out", out},
       1, "bad.corners"},
      {{"match", "--image1", image1, "--image2", image2, "--image3", image3, "--corners1", corners1, "--corners2",
        dir.File("missing.corners"), "--fm", fm, "--tm", tm, "--out", out},
       1, "missing.corners"},
      {Args({"--out", dir.File("no/such/folder/out.matches")}), 2, "given twice"},
      {{"match", "--image1", image1, "--image2", image2, "--image3", image3, "--corners1", corners1, "--corners2",
        corners2, "--fm", fm, "--tm", tm, "--out", dir.File("no/such/folder/out.matches")},
       1, "out.matches"},
      {{"match", "--image1", image1, "--image2", image2, "--image3", image3, "--corners1", corners1, "--corners2",
        corners2, "--out", out},
       2, "geometry"},
      {Args({"--method", "fast"}), 2, "--method"},
      {Args({"--filter-diameter", "0"}), 2, "--filter-diameter"},
      {Args({"--window-radius", "four"}), 2, "--window-radius"},
  };
  for (const auto& c : cases) {
    const test::CliResult result = RunCli(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.inMessage << ": " << result.err;
    EXPECT_NE(result.err.find(c.inMessage), std::string::npos) << result.err;
  }
  EXPECT_FALSE(test::FileExists(out));  // nothing written by a failed call
}

}  // namespace
}  // namespace tessaly
