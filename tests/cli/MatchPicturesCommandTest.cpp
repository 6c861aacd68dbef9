// run --montage and eval --plot: the pictures are written where asked, and only when asked.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

TEST(MatchPicturesCommand, RunWritesTheMontageAndEvalThePlot) {
  TempDir dir;
  ASSERT_EQ(RunCli({"synth", "--out", dir.Path(), "--width", "160", "--height", "120"}).exitCode, 0);
  const std::vector<std::string> cameras = {"--cameras", dir.File("P1.P"), dir.File("P2.P"), dir.File("P3.P")};
  std::vector<std::string> run = {"run", "--image1", dir.File("image1.png"), "--image2", dir.File("image2.png"),
                                  "--image3", dir.File("image3.png"), "--out", dir.File("out")};
  run.insert(run.end(), cameras.begin(), cameras.end());
  std::vector<std::string> withMontage = run;
  withMontage.push_back("--montage");
  const test::CliResult result = RunCli(withMontage);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const cv::Mat montage = cv::imread(dir.File("out/montage.png"), cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(montage.empty());
  EXPECT_EQ(montage.type(), CV_8UC3);
  EXPECT_EQ(montage.cols, 3 * 160);
  EXPECT_GT(montage.rows, 120);  // the views, then the caption and the colour scale
  EXPECT_NE(result.out.find(" montage.png"), std::string::npos);  // among the files written
  EXPECT_NE(result.out.find("Montage: all "), std::string::npos) << result.out;

  // A bounded subset, on a narrower picture; the options go with --montage only.
  std::vector<std::string> bounded = withMontage;
  bounded.insert(bounded.end(), {"--montage-matches", "5", "--montage-width", "300"});
  bounded[8] = dir.File("bounded");
  const test::CliResult subset = RunCli(bounded);
  ASSERT_EQ(subset.exitCode, 0) << subset.err;
  EXPECT_EQ(cv::imread(dir.File("bounded/montage.png")).cols, 300);
  const size_t at = subset.out.find("Montage: ");
  ASSERT_NE(at, std::string::npos) << subset.out;
  const int drawn = std::stoi(subset.out.substr(at + 9));
  EXPECT_GE(drawn, 1);
  EXPECT_LE(drawn, 5);
  std::vector<std::string> stray = run;
  stray.insert(stray.end(), {"--montage-matches", "5"});
  EXPECT_EQ(RunCli(stray).exitCode, 2);

  // Without the option: no montage.
  run[run.size() - 5] = dir.File("plain");
  ASSERT_EQ(RunCli(run).exitCode, 0);
  EXPECT_FALSE(test::FileExists(dir.File("plain/montage.png")));

  std::vector<std::string> eval = {"eval", "--matches", dir.File("out/matches.matches"), "--plot",
                                   dir.File("errors.png")};
  eval.insert(eval.end(), cameras.begin(), cameras.end());
  const test::CliResult evaluated = RunCli(eval);
  ASSERT_EQ(evaluated.exitCode, 0) << evaluated.err;
  EXPECT_NE(evaluated.out.find("Precision"), std::string::npos);
  const cv::Mat plot = cv::imread(dir.File("errors.png"));
  EXPECT_EQ(plot.cols, 900);
  EXPECT_EQ(plot.rows, 520);
  // A plot that cannot be written is a failed write.
  eval[4] = dir.File("no/such/folder/errors.png");
  const test::CliResult failed = RunCli(eval);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("errors.png"), std::string::npos);
}

}  // namespace
}  // namespace tessaly
