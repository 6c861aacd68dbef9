/*
 * Runs the run subcommand as a separate program on one synthetic scene and judges it by its exit
 * code, its output and the files in the output folder. The scene is made once for the suite and
 * shared by the tests, which take their inputs from it and write into temporary folders of their
 * own. Counts are read from report.json with JsonField, and match files are compared as bytes when
 * two ways of working must agree. The last tests cover warnings, refused calls and files that
 * cannot be used.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "cli/JsonFields.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::JsonField;
using test::RunCli;
using test::TempDir;

// The tests rely on these names in two ways: a name with ".png" counts as a picture that
// --no-pictures leaves out, and report.json is skipped where files are compared byte for byte.
const char* const kOutputs[] = {"image1.corners", "image2.corners",  "matches.matches", "corners-1.png",
                                "corners-2.png",  "matches-1-2.png", "matches-2-3.png", "report.json"};

// One small synthetic scene for all tests of the suite.
class RunCommand : public ::testing::Test {
 protected:
  // Called by GoogleTest once before the first test of the suite, so the scene is generated a
  // single time. Tests must not change its files, since the others read them too.
  static void SetUpTestSuite() {
    s_scene = std::make_unique<TempDir>();
    const test::CliResult synth = RunCli({"synth", "--out", s_scene->Path(), "--width", "320", "--height", "240"});
    ASSERT_EQ(synth.exitCode, 0) << synth.err;
  }
  // Releases the folder when the suite ends, not as late as the destruction of static objects at
  // program exit.
  static void TearDownTestSuite() { s_scene.reset(); }

  // A complete call except for --out, which the caller adds. The order matters:
  // AFailedRerunLeavesNoReportOfTheEarlierRun replaces the path of image 3 at index 6. The tensor
  // is given without --no-pvt, the reading that fits the scene's T.TM.
  static std::vector<std::string> Inputs(std::vector<std::string> more = {}) {
    std::vector<std::string> call = {"run",  "--image1", Scene("image1.png"), "--image2", Scene("image2.png"),
                                     "--image3", Scene("image3.png"), "--fm", Scene("F.FM"), "--tm", Scene("T.TM")};
    call.insert(call.end(), more.begin(), more.end());
    return call;
  }
  static std::string Scene(const std::string& name) { return s_scene->File(name); }

  // A pointer, because the folder must come into being in SetUpTestSuite and not during static
  // initialisation.
  static std::unique_ptr<TempDir> s_scene;
};
std::unique_ptr<TempDir> RunCommand::s_scene;

TEST_F(RunCommand, DefaultRunWritesEveryFileAndAPlausibleReport) {
  TempDir out;
  // The folder "result" does not exist yet; the command has to create it.
  const test::CliResult run = RunCli(Inputs({"--out", out.Path() + "/result"}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : kOutputs) EXPECT_TRUE(test::FileExists(out.Path() + "/result/" + name)) << name;
  EXPECT_NE(run.out.find("Points: image 1 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("after the disparity-gradient filter"), std::string::npos) << run.out;

  const std::string report = test::ReadText(out.Path() + "/result/report.json");
  // A missing key gives NaN, and comparisons such as > and <= are false for NaN, so the checks
  // below fail for a missing count without a test of their own.
  const double points1 = JsonField(report, "points1"), points2 = JsonField(report, "points2");
  const double before = JsonField(report, "matches_before_filter"), after = JsonField(report, "matches_after_filter");
  EXPECT_GT(points1, 30) << report;
  EXPECT_GT(points2, 30) << report;
  EXPECT_GT(after, 20) << report;
  EXPECT_LE(after, before) << report;
  EXPECT_LE(before, std::min(points1, points2)) << report;  // each point of images 1 and 2 is used once
  EXPECT_EQ(JsonField(report, "window-radius"), 4) << report;
  EXPECT_GE(JsonField(report, "matching"), 0) << report;
  const std::string matches = test::ReadText(out.Path() + "/result/matches.matches");
  // The match file has one line for each match, so its line count must be the number reported
  // after the filter.
  EXPECT_EQ(std::count(matches.begin(), matches.end(), '\n'), after);

  // On a synthetic scene nearly all matches are right.
  const test::CliResult eval =
      RunCli({"eval", "--matches", out.Path() + "/result/matches.matches", "--truth", s_scene->Path(), "--json"});
  ASSERT_EQ(eval.exitCode, 0) << eval.err;
  EXPECT_GT(JsonField(eval.out, "precision"), 0.8) << eval.out;

  // Points read back from the files give the same matches as detecting them.
  TempDir again;
  const test::CliResult reread = RunCli(Inputs({"--corners1", out.Path() + "/result/image1.corners", "--corners2",
                                                out.Path() + "/result/image2.corners", "--out", again.Path()}));
  ASSERT_EQ(reread.exitCode, 0) << reread.err;
  // Equal bytes also show that the corner files hold the points exactly enough: any loss in
  // writing or reading them could move a window and change a match.
  EXPECT_EQ(test::ReadText(again.File("matches.matches")), matches);
  EXPECT_NE(test::ReadText(again.File("report.json")).find("\"detector\": \"files\""), std::string::npos);
}

TEST_F(RunCommand, EveryDetectorAndMatcherRuns) {
  struct Case {
    std::vector<std::string> options;
    bool filtered;
  };
  // Rows 1 and 3 name no filter option and still expect a filtered count, since the filter is on
  // by default. The scale 2.9 is one that is not a whole number.
  const std::vector<Case> cases = {
      {{"--detector", "epipolar", "--matcher", "epipolar"}, true},
      {{"--detector", "both", "--matcher", "correlation", "--filter"}, true},
      {{"--detector", "both", "--matcher", "epipolar", "--derivative-scale", "2.9"}, true},
      {{"--cameras", Scene("P1.P"), Scene("P2.P"), Scene("P3.P"), "--no-filter"}, false},
  };
  for (const Case& c : cases) {
    TempDir out;
    // The row with cameras takes its geometry from them, so its call is built without the --fm and
    // --tm that Inputs would bring along.
    std::vector<std::string> call = c.options[0] == "--cameras"
                                        ? std::vector<std::string>{"run", "--image1", Scene("image1.png"), "--image2",
                                                                   Scene("image2.png"), "--image3", Scene("image3.png")}
                                        : Inputs();
    call.insert(call.end(), c.options.begin(), c.options.end());
    call.insert(call.end(), {"--out", out.Path()});
    const test::CliResult run = RunCli(call);
    ASSERT_EQ(run.exitCode, 0) << c.options[1] << ": " << run.err;
    const std::string report = test::ReadText(out.File("report.json"));
    EXPECT_GT(JsonField(report, "matches_before_filter"), 20) << c.options[1] << "\n" << report;
    // matches_after_filter is null when the filter is off, which JsonField turns into NaN; the
    // count must therefore be NaN exactly in the row with --no-filter.
    EXPECT_EQ(std::isnan(JsonField(report, "matches_after_filter")), !c.filtered) << report;
  }
}

// Sets an environment variable for the programs started while it lives.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : m_name(name) {
    // The old value is copied before setenv, because the text getenv points to may change or
    // vanish with that call.
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value, 1);
  }
  // Puts back the earlier value, or removes the variable if there was none, so that later tests
  // start their programs in the environment they would have had.
  ~ScopedEnvironment() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  // Keeps the pointer and not a copy, so the name must outlive the object; a string literal does.
  const char* m_name;
  // Empty optional means the variable was not set, which is different from being set to an empty
  // text.
  std::optional<std::string> m_old;
};

// Decoding, detection, matching and the pictures go side by side on two threads; every file must be
// the same bytes as with one thread (report.json holds times and is left out).
TEST_F(RunCommand, OneAndTwoThreadsWriteTheSameFiles) {
  const std::vector<std::vector<std::string>> variants = {
      {"--harris-threshold1", "0.5", "--harris-threshold2", "0.5"},
      {"--detector", "both", "--matcher", "epipolar"},
  };
  for (const std::vector<std::string>& variant : variants) {
    std::map<std::string, std::string> files[2];
    for (int threads = 1; threads <= 2; ++threads) {
      // Declared inside the loop, so each pass ends by restoring the variable before the next one
      // sets its own number. The temporary text is long enough alive because setenv copies it.
      const ScopedEnvironment budget("TESSALY_THREADS", std::to_string(threads).c_str());
      TempDir out;
      std::vector<std::string> call = Inputs(variant);
      call.insert(call.end(), {"--out", out.Path()});
      const test::CliResult run = RunCli(call);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      for (const char* name : kOutputs) {
        // files[0] collects the run with one thread, files[1] the run with two.
        if (std::string(name) != "report.json") files[threads - 1][name] = test::ReadText(out.File(name));
      }
    }
    // Two runs that both find nothing would agree as well; this makes sure there were matches to
    // compare.
    EXPECT_GT(std::count(files[0]["matches.matches"].begin(), files[0]["matches.matches"].end(), '\n'), 20);
    for (const auto& [name, bytes] : files[0]) {
      EXPECT_FALSE(bytes.empty()) << name;
      // Compared with == inside EXPECT_TRUE, so a difference reports the file's name and not the
      // bytes of a picture.
      EXPECT_TRUE(bytes == files[1][name]) << name << " differs with " << variant[1];
    }
  }
}

TEST_F(RunCommand, NoPicturesWritesTheTextFilesAndTheReportOnly) {
  TempDir out;
  const test::CliResult run = RunCli(Inputs({"--no-pictures", "--out", out.Path()}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : kOutputs) {
    // The two checks below need a file to be both present and named on stdout, or neither: a
    // picture that is skipped must not be listed as written.
    const bool picture = std::string(name).find(".png") != std::string::npos;
    EXPECT_EQ(test::FileExists(out.File(name)), !picture) << name;
    EXPECT_EQ(run.out.find(name) != std::string::npos, !picture) << name << " in " << run.out;
  }
  EXPECT_GT(JsonField(test::ReadText(out.File("report.json")), "matches_after_filter"), 20);
}

// geometry's own files, read as given (no --no-pvt), install the geometry that the cameras give.
TEST_F(RunCommand, GeometryFilesWrittenFromTheCamerasMatchLikeTheCameras) {
  TempDir dir;
  const std::vector<std::string> cameras{Scene("P1.P"), Scene("P2.P"), Scene("P3.P")};
  const test::CliResult geometry = RunCli({"geometry", "--cameras", cameras[0], cameras[1], cameras[2], "--fm",
                                           dir.File("g.FM"), "--tm", dir.File("g.TM")});
  ASSERT_EQ(geometry.exitCode, 0) << geometry.err;
  const std::vector<std::string> images{"run", "--image1", Scene("image1.png"), "--image2", Scene("image2.png"),
                                        "--image3", Scene("image3.png")};
  // Both calls share the pictures and all defaults and differ only in where the geometry comes
  // from, and in the output folder.
  std::vector<std::string> byFiles = images, byCameras = images;
  byFiles.insert(byFiles.end(), {"--fm", dir.File("g.FM"), "--tm", dir.File("g.TM"), "--out", dir.File("files")});
  byCameras.insert(byCameras.end(), {"--cameras", cameras[0], cameras[1], cameras[2], "--out", dir.File("cams")});
  const test::CliResult a = RunCli(byFiles), b = RunCli(byCameras);
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  const std::string matches = test::ReadText(dir.File("files/matches.matches"));
  EXPECT_GT(std::count(matches.begin(), matches.end(), '\n'), 20);
  EXPECT_EQ(matches, test::ReadText(dir.File("cams/matches.matches")));
}

// The thresholds chosen by count are those of report.json: a run with them as plain thresholds
// detects the same points.
TEST_F(RunCommand, ThresholdsChosenByCountRepeatAsPlainThresholds) {
  TempDir out;
  // 900 x 320 x 240 / 10^6 = 69.12, so at most 69 points are wanted. The lower limit of 60 leaves
  // room for a detector that ends up somewhat below the number asked for.
  const test::CliResult byCount = RunCli(Inputs({"--corners-per-megapixel", "900", "--out", out.File("count")}));
  ASSERT_EQ(byCount.exitCode, 0) << byCount.err;
  const std::string report = test::ReadText(out.File("count/report.json"));
  EXPECT_LE(JsonField(report, "points1"), 69) << report;  // round(900 x 320 x 240 / 10^6)
  EXPECT_GE(JsonField(report, "points1"), 60) << report;
  EXPECT_EQ(JsonField(report, "corners-per-megapixel"), 900) << report;
  char t1[32], t2[32];
  // Nine significant digits are enough to tell any two float values apart, so the threshold
  // survives the way through text. Fewer digits could move it past the strength of a corner and
  // change the list of points.
  std::snprintf(t1, sizeof t1, "%.9g", JsonField(report, "harris-threshold1"));
  std::snprintf(t2, sizeof t2, "%.9g", JsonField(report, "harris-threshold2"));
  const test::CliResult plain =
      RunCli(Inputs({"--harris-threshold1", t1, "--harris-threshold2", t2, "--out", out.File("plain")}));
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  // report.json is not compared: the two runs were given different options and their times differ.
  for (const char* name : {"image1.corners", "image2.corners", "matches.matches"}) {
    EXPECT_EQ(test::ReadText(out.File(std::string("count/") + name)),
              test::ReadText(out.File(std::string("plain/") + name))) << name;
  }
}

// The epipolar-gradient matcher on Harris corners: the same matches as 'match --method epipolar' gives
// on the run's own corner files.
TEST_F(RunCommand, EpipolarMatcherOnHarrisCornersAsTheMatchCommand) {
  TempDir out;
  // --no-filter is needed for the comparison, because match writes what the matcher finds, without
  // the disparity-gradient filter.
  const test::CliResult run =
      RunCli(Inputs({"--detector", "harris", "--matcher", "epipolar", "--no-filter", "--out", out.File("run")}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Geometry and pictures are those of Inputs; the points come from the corner files the run has
  // just written.
  const test::CliResult match =
      RunCli({"match", "--image1", Scene("image1.png"), "--image2", Scene("image2.png"), "--image3",
              Scene("image3.png"), "--corners1", out.File("run/image1.corners"), "--corners2",
              out.File("run/image2.corners"), "--fm", Scene("F.FM"), "--tm", Scene("T.TM"), "--method", "epipolar",
              "--out", out.File("m.matches")});
  ASSERT_EQ(match.exitCode, 0) << match.err;
  const std::string matches = test::ReadText(out.File("run/matches.matches"));
  EXPECT_GT(std::count(matches.begin(), matches.end(), '\n'), 10);
  EXPECT_EQ(matches, test::ReadText(out.File("m.matches")));
}

// Warnings go to stderr and report.json and leave the exit code at 0.
TEST_F(RunCommand, WarningsForWrongTensorOrderFewPointsAndNoMatches) {
  TempDir out;
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> says;
  } cases[] = {
      {{}, {}},
      {{"--no-pvt"}, {"F and T disagree", "read it without --no-pvt"}},
      {{"--max-corners1", "12"}, {"image 1 has only 12 feature points", "--corners-per-megapixel"}},
      {{"--correlation-threshold", "1.5"}, {"0 matches: the matcher paired none"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> call = Inputs(c.options);
    // All rows write into the same folder, so the report is read right after its own run, before
    // the next one replaces it.
    call.insert(call.end(), {"--no-pictures", "--out", out.Path()});
    const test::CliResult run = RunCli(call);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string report = test::ReadText(out.File("report.json"));
    // The key is there in every report, also in the first row, which gives no warning.
    EXPECT_NE(report.find("\"warnings\""), std::string::npos) << report;
    EXPECT_EQ(run.err.find("warning:") == std::string::npos, c.says.empty()) << run.err;
    for (const std::string& text : c.says) {
      EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
      // The text is searched in the raw JSON, which works because the expected texts hold no
      // quotes or backslashes; JSON would write those escaped.
      EXPECT_NE(report.find(text), std::string::npos) << report;
    }
  }
}

TEST_F(RunCommand, WrongCallsExit2BeforeWritingAnything) {
  TempDir out;
  const std::string folder = out.Path() + "/result";
  // Besides unknown names and bad numbers, the rows hold calls whose parts do not fit together:
  // --max-corners1 with the epipolar detector, --filter with --no-filter, --corners1 without
  // --corners2, a detector next to corner files. The last two lack --out and the geometry.
  const std::vector<std::vector<std::string>> calls = {
      Inputs({"--out", folder, "--detector", "sift"}),
      Inputs({"--out", folder, "--detector", "epipolar", "--max-corners1", "10"}),
      Inputs({"--out", folder, "--matcher", "sad"}),
      Inputs({"--out", folder, "--line-skip", "0"}),
      Inputs({"--out", folder, "--filter-diameter", "1001"}),
      Inputs({"--out", folder, "--filter", "--no-filter"}),
      Inputs({"--out", folder, "--corners1", Scene("none.corners")}),
      Inputs({"--out", folder, "--detector", "harris", "--corners1", "a", "--corners2", "b"}),
      Inputs({"--out", folder, "--window-radius", "four"}),
      Inputs({}),
      {"run", "--image1", Scene("image1.png"), "--image2", Scene("image2.png"), "--image3", Scene("image3.png"),
       "--out", folder},
  };
  for (const auto& call : calls) {
    const test::CliResult run = RunCli(call);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // The folder was never made by the test, so it can exist only if a refused call created it.
    EXPECT_FALSE(test::FileExists(folder)) << run.err;
  }
}

TEST_F(RunCommand, AFailedRerunLeavesNoReportOfTheEarlierRun) {
  TempDir out;
  ASSERT_EQ(RunCli(Inputs({"--out", out.Path()})).exitCode, 0);
  ASSERT_TRUE(test::FileExists(out.File("report.json")));
  // The same folder again, failing after the folder was taken (image 3 is no image).
  test::WriteText(out.File("not-an-image.png"), "text");
  std::vector<std::string> call = Inputs({"--out", out.Path()});
  // Index 6 is the path after "--image3" in the list Inputs builds.
  call[6] = out.File("not-an-image.png");
  const test::CliResult rerun = RunCli(call);
  EXPECT_EQ(rerun.exitCode, 1) << rerun.err;
  // A report left from the first run would look like the result of the failed one.
  EXPECT_FALSE(test::FileExists(out.File("report.json")));
}

TEST_F(RunCommand, BadFilesExit1NamingTheFile) {
  TempDir bad;
  test::WriteText(bad.File("short.FM"), "1 2 3\n");
  test::WriteText(bad.File("words.corners"), "10 10\n20 twenty\n");
  test::WriteText(bad.File("image.png"), "not a picture");
  // Whole header, data cut short: image 3 fails in its decoding, which runs beside the detection.
  const std::string whole = test::ReadText(Scene("image3.png"));
  // Half of the file keeps the start, with the picture's size, so the error appears only once the
  // pixels are decoded; image.png, plain text, is no picture from its first byte.
  test::WriteText(bad.File("cut.png"), whole.substr(0, whole.size() / 2));
  struct Case {
    std::vector<std::string> call;
    std::string named;
  };
  // Two rows use the file image.png as the output folder or as its parent; neither can be created,
  // and the message must name that path just as for an input file.
  const std::vector<Case> cases = {
      {{"run", "--image1", bad.File("image.png"), "--image2", Scene("image2.png"), "--image3", Scene("image3.png"),
        "--fm", Scene("F.FM"), "--tm", Scene("T.TM"), "--out", bad.File("o")},
       "image.png"},
      {{"run", "--image1", Scene("image1.png"), "--image2", Scene("image2.png"), "--image3", Scene("image3.png"),
        "--fm", bad.File("short.FM"), "--tm", Scene("T.TM"), "--out", bad.File("o")},
       "short.FM"},
      {Inputs({"--corners1", bad.File("words.corners"), "--corners2", bad.File("words.corners"), "--out",
               bad.File("o")}),
       "words.corners"},
      {Inputs({"--out", bad.File("image.png") + "/o"}), "image.png"},
      {Inputs({"--out", bad.File("image.png")}), "image.png: is a file, not a folder"},
      {{"run", "--image1", Scene("image1.png"), "--image2", Scene("image2.png"), "--image3", bad.File("cut.png"),
        "--fm", Scene("F.FM"), "--tm", Scene("T.TM"), "--out", bad.File("o")},
       "cut.png"},
  };
  for (const Case& c : cases) {
    const test::CliResult run = RunCli(c.call);
    // 1 and not 2: these calls are well formed, and the failure lies in a file or folder they
    // name.
    EXPECT_EQ(run.exitCode, 1) << c.named << ": " << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tessaly
