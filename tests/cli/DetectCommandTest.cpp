/*
 * Runs the detect command on two generated textures and compares the point files it writes with
 * what ImageTriplet finds when called directly on the same images. The fixture writes the inputs,
 * computes the expected text and builds the argument lists; the tests then cover the detection
 * methods, the choice of corners by count, and refused calls. The comparisons are of whole file
 * texts, so the order and the formatting of the points count as well as their positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "files/FeaturePointFile.h"
#include "imaging/LoadGrayImage.h"
#include "support/TestData.h"
#include "workspace/ImageTriplet.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::NumberText;
using test::TempDir;

// A fundamental matrix whose epipolar lines fan out over the 80 x 60 test images.
const float kF[9] = {1.1e-5f, -2.0e-4f, 0.0123f, 2.6e-4f, 3.0e-6f, -0.0411f, -0.0187f, 0.0395f, 0.301f};

// GoogleTest builds a new fixture for each test, so each one starts with its own directory and
// without output files.
class DetectCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    test::SaveGray(test::MakeTexture(80, 60, 31), image1);
    test::SaveGray(test::MakeTexture(80, 60, 32), image2);
    test::WriteText(fm, NumberText(kF, 9));
    // The tensor can be all zeros because the detectors take only F from the geometry. The file is
    // still needed, since the command asks for --tm together with --fm.
    const float zeros[27] = {};
    test::WriteText(tm, NumberText(zeros, 27));
  }

  // What the workspace finds on the same files, in the order the command's method runs it.
  std::pair<std::string, std::string> Expected(bool harris, bool epipolar, float egThreshold, int windowRadius,
                                               int lineSkip, int columnSkip, float scale, int diameter) const {
    // The images are read back from the files rather than generated again, so both sides start
    // from the same decoded pixels. The window radius serves as the detection border, and 2.0 is
    // the corner threshold expected of the command when none is given.
    ImageTriplet workspace;
    workspace.SetImage(0, *LoadGrayImage(image1));
    workspace.SetImage(1, *LoadGrayImage(image2));
    const float T[27] = {};
    workspace.SetGeometry(T, kF);
    if (harris) workspace.DetectHarris(2.0f, 2.0f, windowRadius);
    if (epipolar) {
      // The last argument is `replace`: alone, the epipolar-gradient points take the place of the
      // list, while after DetectHarris they join the corners already there.
      workspace.DetectEpipolarGradient(scale, diameter, egThreshold, windowRadius, lineSkip, columnSkip, !harris);
    }
    // Only the combined run can pick up one position by both methods, so only there are duplicates
    // removed.
    if (harris && epipolar) workspace.RemoveDuplicateFeatures();
    return {FormatFeaturePoints(*workspace.GetFeatureList(0)), FormatFeaturePoints(*workspace.GetFeatureList(1))};
  }

  std::vector<std::string> Args(std::vector<std::string> extra) const {
    // The extra options follow a complete call, so a case that leaves out an argument or names
    // another image has to spell out its whole list.
    std::vector<std::string> args{"detect", "--image1", image1, "--image2", image2, "--out1", out1, "--out2", out2};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // The directory must stay the first member: members are initialized in order of declaration, and
  // the paths below are built from it.
  TempDir dir;
  const std::string image1 = dir.File("one.png"), image2 = dir.File("two.png");
  const std::string fm = dir.File("f.FM"), tm = dir.File("t.TM");
  const std::string out1 = dir.File("one.corners"), out2 = dir.File("two.corners");
};

// Cases without an option check the command's default for it: radius 4, gradient threshold 60,
// line skip 5, column skip 1, scale 2 and diameter 9. The third case changes all six, so an option
// that is ignored or mixed up with another can show in the points.
TEST_F(DetectCommand, EachMethodWritesWhatTheWorkspaceFinds) {
  const struct {
    std::vector<std::string> options;
    std::pair<std::string, std::string> expected;
  } cases[] = {
      {{}, Expected(true, false, 60, 4, 5, 1, 2, 9)},
      {{"--method", "epipolar", "--fm", fm, "--tm", tm}, Expected(false, true, 60, 4, 5, 1, 2, 9)},
      {{"--method", "epipolar", "--fm", fm, "--tm", tm, "--eg-detect-threshold", "20", "--line-skip", "3",
        "--column-skip", "2", "--derivative-scale", "1.5", "--filter-diameter", "7", "--window-radius", "5"},
       Expected(false, true, 20, 5, 3, 2, 1.5f, 7)},
      {{"--method", "both", "--fm", fm, "--tm", tm, "--eg-detect-threshold", "20"},
       Expected(true, true, 20, 4, 5, 1, 2, 9)},
  };
  for (const auto& c : cases) {
    const test::CliResult run = RunCli(Args(c.options));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Two empty texts would agree without proving anything, so each case must find points in both
    // images.
    EXPECT_FALSE(c.expected.first.empty());
    EXPECT_FALSE(c.expected.second.empty());
    EXPECT_EQ(test::ReadText(out1), c.expected.first);
    EXPECT_EQ(test::ReadText(out2), c.expected.second);
    // The file has one line for each point, so the newlines give the number the command should
    // print.
    const int count1 = static_cast<int>(std::count(c.expected.first.begin(), c.expected.first.end(), '\n'));
    EXPECT_NE(run.out.find("Image 1: " + std::to_string(count1) + " points"), std::string::npos) << run.out;
  }
}

// By count: image 1 keeps exactly N (or all, or none), image 2 keeps its threshold; the printed
// thresholds, given as plain thresholds, detect the same points.
TEST_F(DetectCommand, CornerCountsKeepTheStrongestAndPrintThresholdsThatRepeatThem) {
  ImageTriplet workspace;
  workspace.SetImage(0, *LoadGrayImage(image1));
  workspace.SetImage(1, *LoadGrayImage(image2));
  // The threshold of -1 is there to let every maximum through, which gives the number of corners a
  // count can choose from. Image 2 keeps the default 2.0, and border 4 is the default window
  // radius.
  workspace.DetectHarris(-1.0f, 2.0f, 4);
  const int maxima = workspace.GetFeatureList(0)->Count();
  const std::string plain2 = FormatFeaturePoints(*workspace.GetFeatureList(1));
  // With more than 20 maxima, the count of 7 below is a real cut.
  ASSERT_GT(maxima, 20);
  // In turn: none, some, exactly all, and more than there are, where the file simply holds all of
  // them.
  for (const int n : {0, 7, maxima, maxima + 10}) {
    const test::CliResult run = RunCli(Args({"--max-corners1", std::to_string(n)}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string points = test::ReadText(out1);
    EXPECT_EQ(std::count(points.begin(), points.end(), '\n'), std::min(n, maxima)) << n;
    // A count for image 1 must not affect image 2.
    EXPECT_EQ(test::ReadText(out2), plain2);
    const size_t at = run.out.find("--harris-threshold1 ");
    ASSERT_NE(at, std::string::npos) << run.out;
    // The option name and its space are 20 characters, so the value starts at `at` + 20 and runs
    // to the next space or line end.
    const std::string threshold = run.out.substr(at + 20, run.out.find_first_of(" \n", at + 20) - at - 20);
    const test::CliResult again = RunCli(Args({"--harris-threshold1", threshold}));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // This holds only if the threshold is printed with enough digits to make the same cut when
    // read back.
    EXPECT_EQ(test::ReadText(out1), points) << n << " " << threshold;
  }
  // 80 x 60 at 2500 per megapixel: 12 each, fewer where maxima tie at the cut.
  const test::CliResult both = RunCli(Args({"--corners-per-megapixel", "2500"}));
  ASSERT_EQ(both.exitCode, 0) << both.err;
  EXPECT_NE(both.out.find("image 2 "), std::string::npos) << both.out;
  // The first and the last occurrence differ only if the text appears at least twice; if it were
  // missing, both searches would return npos and the check would fail.
  EXPECT_NE(both.out.find("(12 asked)"), both.out.rfind("(12 asked)")) << both.out;  // once per image
  for (const std::string& file : {out1, out2}) {
    const std::string points = test::ReadText(file);
    EXPECT_LE(std::count(points.begin(), points.end(), '\n'), 12) << file;
    // The lower bound leaves room for ties but still catches a cut that drops far too many points.
    EXPECT_GE(std::count(points.begin(), points.end(), '\n'), 8) << file;
  }
}

TEST_F(DetectCommand, WrongCallsExitWith2AndBadFilesWith1) {
  // Three numbers where a matrix of nine is expected.
  test::WriteText(dir.File("short.FM"), "1 2 3\n");
  const std::string missing = dir.File("missing.png");
  // Exit code 2 stands for a call that is wrong in itself, such as a bad value or options that
  // exclude each other; 1 stands for a proper call whose file is missing or malformed. The message
  // is the part of the error text that must name the culprit.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {Args({"--method", "sobel"}), 2, "--method"},
      {Args({"--method", "epipolar"}), 2, "geometry"},
      {Args({"--method", "both", "--fm", fm}), 2, "--tm"},
      {Args({"--line-skip", "0"}), 2, "--line-skip"},
      {Args({"--column-skip", "1001"}), 2, "--column-skip"},
      {Args({"--filter-diameter", "0"}), 2, "--filter-diameter"},
      {Args({"--filter-diameter", "9.5"}), 2, "--filter-diameter"},
      {Args({"--derivative-scale", "two"}), 2, "--derivative-scale"},
      {Args({"--max-corners1", "-1"}), 2, "--max-corners1"},
      {Args({"--corners-per-megapixel", "lots"}), 2, "--corners-per-megapixel"},
      {Args({"--corners-per-megapixel", "100", "--max-corners2", "5"}), 2, "--max-corners2"},
      {Args({"--max-corners2", "5", "--harris-threshold2", "1"}), 2, "--harris-threshold2"},
      {Args({"--max-corners1", "5", "--method", "epipolar", "--fm", fm, "--tm", tm}), 2, "corner counts"},
      {{"detect", "--image1", image1, "--out1", out1, "--out2", out2}, 2, "--image2"},
      {{"detect", "--image1", missing, "--image2", image2, "--out1", out1, "--out2", out2}, 1, missing},
      {Args({"--method", "epipolar", "--fm", dir.File("short.FM"), "--tm", tm}), 1, dir.File("short.FM")},
      {Args({"--method", "epipolar", "--fm", fm, "--tm", dir.File("none.TM")}), 1, dir.File("none.TM")},
  };
  for (const auto& c : cases) {
    const test::CliResult run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.exitCode == 1) {
      // A bad file is reported in exactly one line.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      // This check relies on no earlier case having written the file, which holds because every
      // call in the table is meant to fail.
      EXPECT_FALSE(test::FileExists(out1)) << "nothing is written after a bad input";
    }
  }
}

}  // namespace
}  // namespace tessaly
