#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/JsonFields.h"
#include "evaluation/TruthMap.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::JsonField;
using test::RunCli;
using test::TempDir;

std::vector<std::vector<double>> Records(const std::string& text) {
  std::vector<std::vector<double>> records;
  std::istringstream in(text);
  std::vector<double> record(6);
  while (in >> record[0] >> record[1] >> record[2] >> record[3] >> record[4] >> record[5]) records.push_back(record);
  return records;
}

// One small synthetic scene with ground truth for the suite.
class SubpixelCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_scene = std::make_unique<TempDir>();
    const test::CliResult synth = RunCli({"synth", "--out", s_scene->Path(), "--width", "320", "--height", "240"});
    ASSERT_EQ(synth.exitCode, 0) << synth.err;
  }
  static void TearDownTestSuite() { s_scene.reset(); }
  static std::string Scene(const std::string& name) { return s_scene->File(name); }
  static std::vector<std::string> With(std::vector<std::string> call, const std::vector<std::string>& more) {
    const std::vector<std::string> images = {"--image1", Scene("image1.png"), "--image2", Scene("image2.png"),
                                             "--image3", Scene("image3.png"), "--cameras", Scene("P1.P"),
                                             Scene("P2.P"),  Scene("P3.P")};
    call.insert(call.end(), images.begin(), images.end());
    call.insert(call.end(), more.begin(), more.end());
    return call;
  }
  static double TruthField(const std::string& matches, const std::string& key) {
    const test::CliResult eval = RunCli({"eval", "--matches", matches, "--truth", s_scene->Path(), "--json"});
    EXPECT_EQ(eval.exitCode, 0) << eval.err;
    return JsonField(eval.out, key);
  }
  static std::unique_ptr<TempDir> s_scene;
};
std::unique_ptr<TempDir> SubpixelCommand::s_scene;

TEST_F(SubpixelCommand, RunWritesTheSameMatchesToSubpixelAndCountsFailures) {
  TempDir out;
  const test::CliResult plain = RunCli(With({"run"}, {"--out", out.File("plain")}));
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_FALSE(test::FileExists(out.File("plain/matches-subpixel.txt")));
  EXPECT_EQ(test::ReadText(out.File("plain/report.json")).find("\"subpixel_matches\""), std::string::npos);

  const test::CliResult run = RunCli(With({"run"}, {"--out", out.File("sub"), "--subpixel"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("matches-subpixel.txt"), std::string::npos) << run.out;
  // The integer file is what it is without --subpixel.
  const std::string integer = test::ReadText(out.File("sub/matches.matches"));
  EXPECT_EQ(integer, test::ReadText(out.File("plain/matches.matches")));

  const auto whole = Records(integer), refined = Records(test::ReadText(out.File("sub/matches-subpixel.txt")));
  ASSERT_EQ(refined.size(), whole.size());
  ASSERT_GT(whole.size(), 20u);
  int unchanged = 0;
  for (size_t k = 0; k < whole.size(); ++k) {
    bool same = true;
    for (int c = 0; c < 6; ++c) {
      // Four pixels at most (where half resolution found the window), and x1's own offset carried.
      EXPECT_LE(std::abs(refined[k][c] - whole[k][c]), 5.0) << "record " << k;
      same = same && refined[k][c] == whole[k][c];
    }
    unchanged += same ? 1 : 0;
  }
  const std::string report = test::ReadText(out.File("sub/report.json"));
  EXPECT_EQ(JsonField(report, "refined") + JsonField(report, "failed"), JsonField(report, "matches_after_filter"));
  EXPECT_EQ(JsonField(report, "failed"), unchanged) << report;
  EXPECT_GE(JsonField(report, "subpixel"), 0) << report;  // the stage time in times_ms

  // Against the truth the refined positions are much closer than the whole pixels.
  const double before2 = TruthField(out.File("sub/matches.matches"), "median_error_image2");
  const double before3 = TruthField(out.File("sub/matches.matches"), "median_error_image3");
  const double after2 = TruthField(out.File("sub/matches-subpixel.txt"), "median_error_image2");
  const double after3 = TruthField(out.File("sub/matches-subpixel.txt"), "median_error_image3");
  EXPECT_LT(after2, 0.6 * before2);
  EXPECT_LT(after3, 0.6 * before3);
  EXPECT_LT(after2, 0.25);
  EXPECT_LT(after3, 0.25);
}

// --subpixel-consistent moves the refined records onto F and T (epipolar and transfer distances of
// nothing but the three decimals written), leaves the others on their pixels, and says how far.
TEST_F(SubpixelCommand, ConsistentRunMovesRefinedRecordsOntoTheGeometry) {
  TempDir out;
  const test::CliResult refined = RunCli(With({"run"}, {"--out", out.File("sub"), "--subpixel", "--no-pictures"}));
  ASSERT_EQ(refined.exitCode, 0) << refined.err;
  const test::CliResult run =
      RunCli(With({"run"}, {"--out", out.File("on"), "--subpixel", "--subpixel-consistent", "--no-pictures"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("Consistent with F and T: "), std::string::npos) << run.err;
  const nlohmann::json report = nlohmann::json::parse(test::ReadText(out.File("on/report.json")));
  const nlohmann::json& c = report.at("subpixel_consistency");
  EXPECT_GT(c.at("corrected").get<int>(), 20);
  EXPECT_EQ(c.at("corrected").get<int>() + c.at("failed").get<int>(),
            report.at("subpixel_matches").at("refined").get<int>());
  EXPECT_GT(c.at("median_move_px").get<double>(), 0);
  EXPECT_LE(c.at("median_move_px").get<double>(), c.at("p90_move_px").get<double>());
  EXPECT_LE(c.at("p90_move_px").get<double>(), c.at("largest_move_px").get<double>());

  // Records that kept their pixels are as they were; the others moved by no more than the report says.
  const auto before = Records(test::ReadText(out.File("sub/matches-subpixel.txt")));
  const auto after = Records(test::ReadText(out.File("on/matches-subpixel.txt")));
  const auto whole = Records(test::ReadText(out.File("on/matches.matches")));
  ASSERT_EQ(after.size(), before.size());
  ASSERT_EQ(after.size(), whole.size());
  for (size_t k = 0; k < after.size(); ++k) {
    const bool kept = before[k] == whole[k];
    for (int v = 0; v < 3; ++v) {
      const double move = std::hypot(after[k][2 * v] - before[k][2 * v], after[k][2 * v + 1] - before[k][2 * v + 1]);
      if (kept) {
        EXPECT_EQ(move, 0) << "record " << k;
      }
      EXPECT_LE(move, c.at("largest_move_px").get<double>() + 0.002) << "record " << k;
    }
  }
  auto cameraField = [&](const std::string& file, const std::string& key) {
    const test::CliResult eval = RunCli({"eval", "--matches", file, "--cameras", Scene("P1.P"), Scene("P2.P"),
                                         Scene("P3.P"), "--json"});
    EXPECT_EQ(eval.exitCode, 0) << eval.err;
    return JsonField(eval.out, key);
  };
  // Epipolar distance in image 2 and transfer distance in image 3: only the written decimals remain.
  EXPECT_LT(cameraField(out.File("on/matches-subpixel.txt"), "median_error_image2"), 0.002);
  EXPECT_LT(cameraField(out.File("on/matches-subpixel.txt"), "median_error_image3"), 0.002);
  EXPECT_GT(cameraField(out.File("sub/matches-subpixel.txt"), "median_error_image2"), 0.01);
  // And nearer the truth than the refined positions.
  EXPECT_LT(TruthField(out.File("on/matches-subpixel.txt"), "median_error_image2"),
            TruthField(out.File("sub/matches-subpixel.txt"), "median_error_image2"));
  EXPECT_LT(TruthField(out.File("on/matches-subpixel.txt"), "median_error_image3"),
            TruthField(out.File("sub/matches-subpixel.txt"), "median_error_image3"));
}

// --subpixel-scale auto refines at 1, 2 and 4 and says which it kept and why; its file is that scale's.
// The scene is rendered sharp: its own pixels win.
TEST_F(SubpixelCommand, AutomaticScaleKeepsTheScaleNearestToConsistencyAndSaysSo) {
  TempDir out;
  const test::CliResult chosen = RunCli(With({"run"}, {"--out", out.File("auto"), "--subpixel", "--subpixel-scale", "auto"}));
  ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
  EXPECT_NE(chosen.out.find("Sub-pixel scale: 1 (median distance from F and T of the refined matches: "),
            std::string::npos)
      << chosen.out;
  const std::string report = test::ReadText(out.File("auto/report.json"));
  EXPECT_EQ(JsonField(report, "chosen"), 1) << report;
  for (const char* scale : {"1", "2", "4"}) EXPECT_GT(JsonField(report, scale), 0) << scale << " in " << report;
  EXPECT_LT(JsonField(report, "1"), 0.9 * JsonField(report, "4")) << report;
  const test::CliResult fixed = RunCli(With({"run"}, {"--out", out.File("one"), "--subpixel", "--subpixel-scale", "1"}));
  ASSERT_EQ(fixed.exitCode, 0) << fixed.err;
  EXPECT_EQ(fixed.out.find("Sub-pixel scale"), std::string::npos) << fixed.out;
  EXPECT_EQ(test::ReadText(out.File("auto/matches-subpixel.txt")), test::ReadText(out.File("one/matches-subpixel.txt")));
}

TEST_F(SubpixelCommand, MatchWritesBesideItsOutputAndReportsOnStderr) {
  TempDir out;
  const test::CliResult detect = RunCli({"detect", "--image1", Scene("image1.png"), "--image2", Scene("image2.png"),
                                         "--out1", out.File("a.corners"), "--out2", out.File("b.corners")});
  ASSERT_EQ(detect.exitCode, 0) << detect.err;
  const std::vector<std::string> points = {"--corners1", out.File("a.corners"), "--corners2", out.File("b.corners"),
                                           "--out", out.File("m.matches")};
  std::vector<std::string> more = points;
  more.push_back("--subpixel");
  const test::CliResult match = RunCli(With({"match"}, more));
  ASSERT_EQ(match.exitCode, 0) << match.err;
  EXPECT_NE(match.err.find("Sub-pixel: "), std::string::npos) << match.err;
  EXPECT_NE(match.err.find("kept their integer position"), std::string::npos) << match.err;
  EXPECT_EQ(Records(test::ReadText(out.File("matches-subpixel.txt"))).size(),
            Records(test::ReadText(out.File("m.matches"))).size());

  const std::vector<std::vector<std::string>> wrong = {
      {"--subpixel", "--subpixel-method", "spline"},
      {"--subpixel-method", "parabola"},  // without --subpixel
      {"--subpixel-consistent"},          // without --subpixel
      {"--subpixel", "--subpixel-scale", "3"},
      {"--subpixel", "--subpixel-scale", "Auto"},
      {"--subpixel", "--subpixel-scale", "x"},
      {"--subpixel-scale", "2"},  // without --subpixel
  };
  for (const auto& extra : wrong) {
    std::vector<std::string> call = points;
    call.insert(call.end(), extra.begin(), extra.end());
    EXPECT_EQ(RunCli(With({"match"}, call)).exitCode, 2) << extra.back();
  }
}

// Cameras of EvalCommandTest: f = 100, principal point (50, 50); camera 2 one unit along x, camera 3
// one unit along y; the point (0, 0, 10) is seen at (50, 50), (40, 50), (50, 40).
TEST(SubpixelEval, ReadsIntegerAndDecimalFilesAndReportsPercentilesAndPrecisions) {
  TempDir dir;
  test::WriteText(dir.File("1.P"), "100 0 50 0\n0 100 50 0\n0 0 1 0\n");
  test::WriteText(dir.File("2.P"), "100 0 50 -100\n0 100 50 0\n0 0 1 0\n");
  test::WriteText(dir.File("3.P"), "100 0 50 0\n0 100 50 -100\n0 0 1 0\n");
  // Every image-1 pixel near (50, 50) sees a plane at depth 10: x2 = x1 - 10, x3 = (x1, y1 - 10).
  TruthMap truth(100, 100);
  for (int y = 45; y <= 55; ++y) {
    for (int x = 45; x <= 55; ++x) truth.Set(x, y, {x - 10.0, double(y)}, {double(x), y - 10.0});
  }
  std::string error;
  ASSERT_TRUE(truth.Write(dir.File("truth.png"), &error)) << error;
  // Errors in image 2 of 0, 0.5, 1.5 and 3 pixels along x; image 3 exact.
  test::WriteText(dir.File("m.matches"), "50 50 40 50 50 40\n50 50 40 50 50 40\n51 50 42 50 51 40\n52 50 45 50 52 40\n");
  test::WriteText(dir.File("m.txt"),
                  "50.250 49.500 40.250 49.500 50.250 39.500\n"
                  "50.000 50.000 40.500 50.000 50.000 40.000\n"
                  "51.000 50.000 42.500 50.000 51.000 40.000\n"
                  "52.000 50.000 45.000 50.000 52.000 40.000\n");
  const std::vector<std::string> cameras = {"--cameras", dir.File("1.P"), dir.File("2.P"), dir.File("3.P")};

  // The integer file read as before, now with the new figures.
  std::vector<std::string> call = {"eval", "--matches", dir.File("m.matches"), "--truth", dir.Path(), "--json"};
  test::CliResult run = RunCli(call);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NEAR(JsonField(run.out, "median_error_image2"), 0.5, 1e-6);  // 0, 0, 1, 3
  EXPECT_NEAR(JsonField(run.out, "p90_error_image2"), 2.4, 1e-6);     // 1 + 0.7 (3 - 1)
  EXPECT_NEAR(JsonField(run.out, "precision_1px"), 0.75, 1e-6);
  EXPECT_NEAR(JsonField(run.out, "precision_2px"), 0.75, 1e-6);
  EXPECT_NEAR(JsonField(run.out, "precision"), 0.75, 1e-6);
  EXPECT_TRUE(std::isnan(JsonField(run.out, "median_reprojection_rms")));  // cameras only

  // The decimal file: x1 between pixels takes the interpolated truth.
  call[2] = dir.File("m.txt");
  run = RunCli(call);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(JsonField(run.out, "evaluated"), 4);
  EXPECT_NEAR(JsonField(run.out, "median_error_image2"), 0.5 * (0.5 + 1.5), 1e-6);  // 0, 0.5, 1.5, 3
  EXPECT_NEAR(JsonField(run.out, "median_error_image3"), 0, 1e-6);
  EXPECT_NEAR(JsonField(run.out, "p90_error_image3"), 0, 1e-6);
  EXPECT_NEAR(JsonField(run.out, "precision_1px"), 0.5, 1e-6);
  EXPECT_NEAR(JsonField(run.out, "precision_2px"), 0.75, 1e-6);

  // Against the cameras: the point triangulated from all three views of an exact match reprojects
  // exactly; with y3 one pixel off, the best point leaves residuals of 1/6, 1/6, 1/3, 1/6, 1/6, 1/3
  // pixels (worked out by hand, the cameras being affine in the unknowns here): an RMS of 1/3.
  test::WriteText(dir.File("r.txt"), "50 50 40 50 50 40\n50 50 40 50 50 41\n");
  std::vector<std::string> withCameras = {"eval", "--matches", dir.File("r.txt"), "--json"};
  withCameras.insert(withCameras.end(), cameras.begin(), cameras.end());
  run = RunCli(withCameras);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NEAR(JsonField(run.out, "median_reprojection_rms"), (0 + 1.0 / 3) / 2, 1e-6);
  std::vector<std::string> text = {"eval", "--matches", dir.File("m.txt")};
  text.insert(text.end(), cameras.begin(), cameras.end());
  run = RunCli(text);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Median / 90th percentile: image 2 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Precision at 1 px: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Median reprojection RMS of the three-view triangulation: "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tessaly
