/*
 * Runs the command-line tool on a small rendered image sequence and checks what it leaves behind:
 * exit codes, messages, track files and JSON reports. The fixture renders the views and cameras
 * once for the whole suite and shares them as read-only input, while each test writes into its own
 * temporary folder. Most checks compare two routes to one result, such as a single 'tracks' call
 * against separate 'run' calls joined by --link, and expect identical text. The other tests feed
 * in damaged, endless, oversized or misplaced inputs and check that the refusal comes with the
 * right message and leaves existing output alone.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/JsonFields.h"
#include "evaluation/SyntheticScene.h"
#include "files/Sha256.h"
#include "files/TrackFiles.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::CliResult;
using test::JsonField;
using test::ReadText;
using test::RunCli;
using test::TempDir;

// Consecutive views are taken three at a time, so an open sequence has kViews - 2 = 3 triplets: 0
// 1 2, 1 2 3 and 2 3 4. The loops and expected counts below derive from this, but several messages
// and folder names spell the numbers out, so a new value means editing those too.
constexpr int kViews = 5;

Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// The argument must not be the zero vector, because the length is a divisor; the vectors passed in
// the fixture are all well away from zero.
Vec3 Unit(Vec3 a) {
  const double n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / n, a.y / n, a.z / n};
}

// Five views of the synthetic scene along one sweep, about 4 degrees apart, with their cameras and the
// list "viewN.png PN.P" (relative to the list's folder).
class TracksCommand : public ::testing::Test {
 protected:
  // gtest calls this once before the first test of the suite. Rendering here rather than in SetUp
  // means the images are made once, and it is also why no test may change a file in the scene
  // folder: later tests would see the change.
  static void SetUpTestSuite() {
    s_scene = std::make_unique<TempDir>();
    const SyntheticScene scene(1);
    // 320 x 240 is 0.0768 megapixels. The test of the image size limit depends on it, both for a
    // limit of 0.05 that these images exceed and for the size quoted in the message.
    const int width = 320, height = 240;
    // The leading # line is not a view, so jobs on this list see five views; the reader has to
    // skip it for every count in these tests to hold.
    std::string list = "# a synthetic sweep\n";
    for (int k = 0; k < kViews; ++k) {
      PinholeCamera camera;
      camera.focal = 1.15 * width;
      // The principal point is the middle of the pixel grid when pixel centres have integer
      // coordinates: columns 0 to 319 give 159.5, rows 0 to 239 give 119.5.
      camera.cx = (width - 1) / 2.0;
      camera.cy = (height - 1) / 2.0;
      // The camera moves from x = -0.72 to 0.72 and rises from 0.9 to 1.38 while it keeps aiming
      // at one fixed point, so neighbouring views overlap strongly and a point can be followed
      // through several of them.
      camera.centre = {-0.72 + 0.36 * k, 0.9 + 0.12 * k, 4.98};
      const Vec3 forward = Unit(Minus({0, -0.05, -0.3}, camera.centre));
      // The up direction leans by -0.01, 0, 0.01, -0.01, 0 over the five views, which gives the
      // cameras slightly different rolls. It must not be parallel to the viewing direction, or the
      // cross product would be zero and Unit would divide by zero.
      const Vec3 right = Unit(Cross(forward, {0.01 * (k % 3 - 1), 1, 0}));
      // The second axis is forward x right, which points down, matching image rows that grow
      // downwards. Both factors are perpendicular unit vectors, so the product needs no Unit.
      camera.axes = {right, Cross(forward, right), forward};
      const std::string name = std::to_string(k);
      test::SaveGray(scene.Render(camera, width, height, k), s_scene->File("view" + name + ".png"));
      std::string text;
      const ProjectionMatrix P = camera.Matrix();
      // The matrix is written row by row, with a newline after entries 3, 7 and 11 and a space
      // after the others, which gives three lines of four numbers. Seventeen significant digits
      // let a double be read back exactly, so the file holds the very camera the view was rendered
      // with.
      for (size_t i = 0; i < 12; ++i) {
        char number[40];
        std::snprintf(number, sizeof number, "%.17g%c", P[i], i % 4 == 3 ? '\n' : ' ');
        text += number;
      }
      test::WriteText(s_scene->File("P" + name + ".P"), text);
      list += "view" + name + ".png P" + name + ".P\n";
    }
    test::WriteText(s_scene->File("seq.txt"), list);
  }
  // Releases the folder when the suite ends instead of leaving it to the destruction of static
  // objects at program exit.
  static void TearDownTestSuite() { s_scene.reset(); }
  static std::string Scene(const std::string& name) { return s_scene->File(name); }
  // The first three views of the list, with view k's image or camera replaced.
  static std::string ListWith(int view, const std::string& image, const std::string& camera) {
    // Full paths are used because callers write the list into their own folder, where the relative
    // names of seq.txt would not resolve. An empty string keeps the original entry, so ListWith(1,
    // "/dev/zero", "") swaps only the image of view 1. A view of -1 equals no k and gives the list
    // unchanged: three views, hence one triplet.
    std::string list;
    for (int k = 0; k < 3; ++k) {
      const std::string name = std::to_string(k);
      list += (k == view && !image.empty() ? image : Scene("view" + name + ".png")) + " " +
              (k == view && !camera.empty() ? camera : Scene("P" + name + ".P")) + "\n";
    }
    return list;
  }
  // Null until SetUpTestSuite has run and again after TearDownTestSuite, so Scene() and ListWith()
  // may be called only from within tests, not from static initialisers.
  static std::unique_ptr<TempDir> s_scene;
};
std::unique_ptr<TempDir> TracksCommand::s_scene;

// Counts newline characters, so a last line without one is not counted. The track and match files
// have one line per entry, which lets the tests use this as the number of tracks or matches.
int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The map as separate 'run' calls and the reduce with --link give the tracks of one 'tracks' call, on
// one worker or two.
TEST_F(TracksCommand, LinkingSeparateRunsGivesTheSameTracksAsOneCall) {
  TempDir out;
  // This result is the baseline for the rest of the test: the linked, single-worker and image-list
  // jobs must equal it, and the refined and strict jobs are measured against its track count.
  const CliResult whole = RunCli({"tracks", "--list", Scene("seq.txt"), "--out", out.File("whole"), "-j", "2"});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(Lines(whole.err), 3) << whole.err;  // a progress line per triplet
  EXPECT_NE(whole.out.find("Tracks: "), std::string::npos) << whole.out;

  std::vector<std::string> link = {"tracks", "--link"};
  // Triplet t uses views t, t + 1 and t + 2. The runs are made with --subpixel so that the same
  // folders can serve both link calls below; the plain link must still match a job without
  // sub-pixel positions, so the refined matches may not replace the plain ones.
  for (int t = 0; t < kViews - 2; ++t) {
    const std::string folder = out.File("run" + std::to_string(t));
    const CliResult run = RunCli({"run", "--image1", Scene("view" + std::to_string(t) + ".png"), "--image2",
                                  Scene("view" + std::to_string(t + 1) + ".png"), "--image3",
                                  Scene("view" + std::to_string(t + 2) + ".png"), "--cameras",
                                  Scene("P" + std::to_string(t) + ".P"), Scene("P" + std::to_string(t + 1) + ".P"),
                                  Scene("P" + std::to_string(t + 2) + ".P"), "--out", folder, "--subpixel"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    link.push_back(folder);
  }
  // The folders have to follow --link directly and in triplet order. The value of --out is kept as
  // the last element because the sub-pixel call further down reuses this vector and overwrites
  // exactly that element.
  link.insert(link.end(), {"--list", Scene("seq.txt"), "--out", out.File("linked")});
  const CliResult linked = RunCli(link);
  ASSERT_EQ(linked.exitCode, 0) << linked.err;

  const CliResult single = RunCli({"tracks", "--list", Scene("seq.txt"), "--out", out.File("single"), "-j1"});
  ASSERT_EQ(single.exitCode, 0) << single.err;

  // The views named on the command line in place of a list: the same tracks, from the list they make.
  std::vector<std::string> byImages = {"tracks", "--images"};
  // Images and cameras are two separate lists paired by position, so both loops have to run over
  // the views in the same order.
  for (int k = 0; k < kViews; ++k) byImages.push_back(Scene("view" + std::to_string(k) + ".png"));
  byImages.push_back("--cameras");
  for (int k = 0; k < kViews; ++k) byImages.push_back(Scene("P" + std::to_string(k) + ".P"));
  byImages.insert(byImages.end(), {"--out", out.File("images"), "-j", "2"});
  const CliResult images = RunCli(byImages);
  ASSERT_EQ(images.exitCode, 0) << images.err;
  EXPECT_EQ(test::ReadText(out.File("images/tracks.txt")), test::ReadText(out.File("whole/tracks.txt")));
  EXPECT_EQ(Lines(test::ReadText(out.File("images/sequence.txt"))), kViews + 1);  // a comment, then the views
  // Progress in triplet order, numbered from 0 as report.json and the triplet-NNN folders number them.
  for (int t = 0; t + 1 < kViews - 2; ++t) {
    // This job ran with two workers, which may finish triplets in either order, yet the lines have
    // to appear as 0, 1, 2. Comparing each line with its successor covers the pairs (0, 1) and (1,
    // 2).
    const std::string line = "triplet " + std::to_string(t) + " (views ";
    const std::string next = "triplet " + std::to_string(t + 1) + " (views ";
    EXPECT_LT(images.err.find(line), images.err.find(next)) << images.err;
  }

  // Sub-pixel: the same tracks with refined positions, from one call or from the runs' sub-pixel files.
  const CliResult refined = RunCli({"tracks", "--list", Scene("seq.txt"), "--out", out.File("refined"), "--subpixel"});
  ASSERT_EQ(refined.exitCode, 0) << refined.err;
  // Replaces the output folder, still the last element at this point, so --subpixel can only be
  // appended afterwards. With the order reversed, the flag would be overwritten and the job would
  // write into the earlier folder.
  link[link.size() - 1] = out.File("linked-refined");
  link.push_back("--subpixel");
  const CliResult linkedRefined = RunCli(link);
  ASSERT_EQ(linkedRefined.exitCode, 0) << linkedRefined.err;
  for (const char* file : {"tracks.txt", "tracks.csv", "points.ply"}) {
    EXPECT_EQ(ReadText(out.File("linked-refined/") + file), ReadText(out.File("refined/") + file)) << file;
  }
  // Refinement moves positions but must neither add nor drop tracks, so the line counts agree
  // although the texts differ.
  EXPECT_EQ(Lines(ReadText(out.File("refined/tracks.txt"))), Lines(ReadText(out.File("whole/tracks.txt"))));
  EXPECT_NE(ReadText(out.File("refined/tracks.txt")).find(".5"), std::string::npos);  // three decimals
  EXPECT_LT(JsonField(ReadText(out.File("refined/report.json")), "median"),
            JsonField(ReadText(out.File("whole/report.json")), "median"));

  const std::string tracks = ReadText(out.File("whole/tracks.txt"));
  for (const char* file : {"tracks.txt", "tracks.csv", "points.ply"}) {
    EXPECT_EQ(ReadText(out.File("linked/") + file), ReadText(out.File("whole/") + file)) << file;
    EXPECT_EQ(ReadText(out.File("single/") + file), ReadText(out.File("whole/") + file)) << file;
  }

  // Tracks run through the sweep and fit the cameras.
  const std::string report = ReadText(out.File("whole/report.json"));
  EXPECT_GT(Lines(tracks), 50);
  // One triplet spans only three views, so a track over four or five views can exist only if
  // matches of neighbouring triplets were joined. This is the check that linking does more than
  // collect triplets.
  EXPECT_GT(JsonField(report, "4") + JsonField(report, "5"), 20) << report;
  EXPECT_LT(JsonField(report, "median"), 0.5) << report;
  EXPECT_EQ(JsonField(report, "written"), Lines(tracks));
  EXPECT_EQ(JsonField(ReadText(out.File("linked/report.json")), "links"), JsonField(report, "links"));
  // Linking reads the list, the cameras and each folder's matches, and no image.
  const auto linkedFiles = nlohmann::json::parse(ReadText(out.File("linked/report.json")))["provenance"]["input_files"];
  // One list, five cameras and three match files make nine entries, in that order. Hence index 1
  // is the first camera and the last entry belongs to triplet 2.
  ASSERT_EQ(linkedFiles.size(), static_cast<size_t>(1 + kViews + (kViews - 2))) << linkedFiles;
  EXPECT_EQ(linkedFiles[1]["input"], "camera0");
  EXPECT_EQ(linkedFiles.back()["input"], "matches2");
  EXPECT_EQ(linkedFiles.back()["path"], out.File("run2") + "/matches.matches");
  EXPECT_TRUE(test::FileExists(out.File("whole/tracks.png")));
  const std::string ply = ReadText(out.File("whole/points.ply"));
  EXPECT_NE(ply.find("element vertex " + std::to_string(Lines(tracks)) + "\n"), std::string::npos);  // all finite
  // The properties of export's PLY: colour from the images, the track's index, its views, its error.
  EXPECT_NE(ply.find("property uchar red\nproperty uchar green\nproperty uchar blue\nproperty int track\n"
                     "property int views\nproperty double error\n"),
            std::string::npos)
      << ply.substr(0, 400);
  EXPECT_FALSE(test::FileExists(out.File("whole/triplet-000")));  // no pictures unless asked

  // The file scores as the command scored it, and finds every one of its own tracks again.
  const CliResult eval = RunCli({"eval-tracks", "--tracks", out.File("whole/tracks.csv"), "--list", Scene("seq.txt"),
                                 "--reference", out.File("whole/tracks.csv"), "--json"});
  ASSERT_EQ(eval.exitCode, 0) << eval.err;
  EXPECT_EQ(JsonField(eval.out, "tracks"), Lines(tracks));
  EXPECT_NEAR(JsonField(eval.out, "median"), JsonField(report, "median"), 0.01);  // from two-decimal positions
  EXPECT_EQ(JsonField(eval.out, "found"), Lines(tracks)) << eval.out;
  // The same tracks in the layout of the VGG data sets (indices into each view's corner file) score the
  // same, as the tracks and as the reference.
  const FileResult<TrackTable> table = ReadTracksCsv(out.File("whole/tracks.csv"));
  ASSERT_TRUE(table.Ok()) << table.error;
  // One growing text per view, which becomes that view's corner file, with one corner per line.
  std::vector<std::string> corners(static_cast<size_t>(table.value.viewCount));
  std::string nview;
  for (const ObservedTrack& track : table.value.tracks) {
    // Walks the track's points alongside the views. This needs the points sorted by ascending
    // view, because a point whose view has already been passed would stop the walk and turn the
    // remaining columns into stars.
    size_t next = 0;
    for (int view = 0; view < table.value.viewCount; ++view) {
      std::string& file = corners[static_cast<size_t>(view)];
      if (next < track.size() && track[next].view == view) {
        // The index of a corner is the number of lines already in that view's file, so it has to
        // be taken before the corner is appended. For example, a track seen in views 1 to 3, whose
        // files so far hold 7, 4 and 0 lines, gives the row "* 7 4 0 * ".
        nview += std::to_string(std::count(file.begin(), file.end(), '\n')) + " ";
        // std::to_string prints six decimals for floating-point values, more than the two the csv
        // holds, so no position changes and the medians can be compared for equality below.
        file += std::to_string(track[next].x) + " " + std::to_string(track[next].y) + "\n";
        ++next;
      } else {
        nview += "* ";
      }
    }
    nview += "\n";
  }
  test::WriteText(out.File("vgg.nview-corners"), nview);
  // The corner files share the stem of the nview file and carry a three-digit view number, since
  // the command is given only the nview file and has to find them from its name. The fixed "00"
  // prefix is right for up to ten views.
  for (size_t view = 0; view < corners.size(); ++view) {
    test::WriteText(out.File("vgg.00" + std::to_string(view) + ".corners"), corners[view]);
  }
  const CliResult vgg = RunCli({"eval-tracks", "--tracks", out.File("vgg.nview-corners"), "--list", Scene("seq.txt"),
                                "--reference", out.File("whole/tracks.csv"), "--json"});
  ASSERT_EQ(vgg.exitCode, 0) << vgg.err;
  EXPECT_EQ(JsonField(vgg.out, "tracks"), Lines(tracks));
  EXPECT_EQ(JsonField(vgg.out, "median"), JsonField(eval.out, "median"));
  EXPECT_EQ(JsonField(vgg.out, "found"), Lines(tracks)) << vgg.out;
  // The roles are swapped here: the csv is scored against the VGG files, so that layout is also
  // read through --reference.
  const CliResult asReference = RunCli({"eval-tracks", "--tracks", out.File("whole/tracks.csv"), "--list",
                                        Scene("seq.txt"), "--reference", out.File("vgg.nview-corners"), "--json"});
  ASSERT_EQ(asReference.exitCode, 0) << asReference.err;
  EXPECT_EQ(JsonField(asReference.out, "found"), Lines(tracks)) << asReference.out;

  // A bound on the error drops tracks, and pictures are written when asked.
  const CliResult strict = RunCli({"tracks", "--list", Scene("seq.txt"), "--out", out.File("strict"),
                                   "--max-track-error", "0.2", "--pictures"});
  ASSERT_EQ(strict.exitCode, 0) << strict.err;
  const std::string strictReport = ReadText(out.File("strict/report.json"));
  EXPECT_GT(JsonField(strictReport, "above_max_error"), 0) << strictReport;
  // The bound only filters finished tracks: those kept and those dropped add up to the baseline
  // count, so linking itself is unaffected by it.
  EXPECT_EQ(JsonField(strictReport, "written") + JsonField(strictReport, "above_max_error"), Lines(tracks));
  EXPECT_LE(JsonField(strictReport, "max"), 0.2);
  EXPECT_TRUE(test::FileExists(out.File("strict/triplet-002/matches-2-3.png")));
}

// report.json names the sequence list and the digest of every file the job read, and 'export' takes
// the list from there.
TEST_F(TracksCommand, ReportNamesTheListAndEveryFileReadAndExportFollowsIt) {
  TempDir out;
  std::string list;  // full paths, so that the list can be anywhere
  // The order matters, because the entries are compared with the report by index: the list first,
  // then image and camera of each view in turn, which makes 1 + 2 * 5 = 11 entries.
  std::vector<std::pair<std::string, std::string>> expected = {{"list", out.File("seq.txt")}};
  for (int k = 0; k < kViews; ++k) {
    const std::string view = std::to_string(k);
    list += Scene("view" + view + ".png") + " " + Scene("P" + view + ".P") + "\n";
    expected.emplace_back("image" + view, Scene("view" + view + ".png"));
    expected.emplace_back("camera" + view, Scene("P" + view + ".P"));
  }
  test::WriteText(out.File("seq.txt"), list);
  const CliResult tracks = RunCli({"tracks", "--list", out.File("seq.txt"), "--out", out.File("t"), "-j", "1"});
  ASSERT_EQ(tracks.exitCode, 0) << tracks.err;
  const auto report = nlohmann::ordered_json::parse(ReadText(out.File("t/report.json")));
  EXPECT_EQ(report["inputs"]["list"], out.File("seq.txt"));
  EXPECT_EQ(report["provenance"]["command_line"][1], "tracks");
  const auto& files = report["provenance"]["input_files"];
  ASSERT_EQ(files.size(), expected.size()) << files;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string error;
    // The digest is computed again from the file on disk, so the report is checked against the
    // actual bytes and not merely for having a value. The ASSERT has to come before the optional
    // is dereferenced.
    const std::optional<FileDigest> digest = DigestFile(expected[i].second, &error);
    ASSERT_TRUE(digest) << error;
    EXPECT_EQ(files[i]["input"], expected[i].first);
    EXPECT_EQ(files[i]["path"], expected[i].second);
    EXPECT_EQ(files[i]["sha256"], digest->sha256);
  }

  // No --list is given here, so export has to take it from the report in the folder. The second
  // call names the same list explicitly, and equal databases show that both ways lead to the same
  // input.
  const CliResult followed = RunCli({"export", "--format", "colmap", "--from", out.File("t"), "--out", out.File("e1")});
  ASSERT_EQ(followed.exitCode, 0) << followed.err;
  const CliResult given = RunCli({"export", "--format", "colmap", "--from", out.File("t"), "--list", out.File("seq.txt"),
                                  "--out", out.File("e2")});
  ASSERT_EQ(given.exitCode, 0) << given.err;
  EXPECT_EQ(ReadText(out.File("e1/database.db")), ReadText(out.File("e2/database.db")));
  // Scoring without --list works the same way: the cameras come through the report that lies
  // beside tracks.csv.
  const CliResult scored = RunCli({"eval-tracks", "--tracks", out.File("t/tracks.csv"), "--json"});
  ASSERT_EQ(scored.exitCode, 0) << scored.err;
  EXPECT_EQ(JsonField(scored.out, "median"), report["tracks"]["rms_px"]["median"].get<double>()) << scored.out;
  // A job that fails into the folder leaves no report of the one before.
  test::WriteText(out.File("missing.txt"), list + "none.png " + Scene("P0.P") + "\n");
  ASSERT_EQ(RunCli({"tracks", "--list", out.File("missing.txt"), "--out", out.File("t")}).exitCode, 1);
  EXPECT_FALSE(test::FileExists(out.File("t/report.json")));
  // A list gone since is named, with the way out.
  ASSERT_EQ(RunCli({"tracks", "--list", out.File("seq.txt"), "--out", out.File("t"), "-j", "1"}).exitCode, 0);
  // The job was run again just before this because the failed one had removed the report. Only
  // with a fresh report that names seq.txt does deleting the list produce the error wanted here.
  ASSERT_EQ(std::remove(out.File("seq.txt").c_str()), 0);
  const CliResult gone = RunCli({"export", "--format", "colmap", "--from", out.File("t"), "--out", out.File("e3")});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_NE(gone.err.find(out.File("seq.txt")), std::string::npos) << gone.err;
  EXPECT_NE(gone.err.find("give it as --list"), std::string::npos) << gone.err;
  EXPECT_FALSE(test::FileExists(out.File("e3/database.db")));
  const CliResult unscored = RunCli({"eval-tracks", "--tracks", out.File("t/tracks.csv")});
  EXPECT_EQ(unscored.exitCode, 1);
  EXPECT_NE(unscored.err.find("give it as --list"), std::string::npos) << unscored.err;
}

// Corners by count: each view gets in each triplet the corners 'run' gives it there, so linking runs made
// with the same count gives the same tracks; the thresholds recorded per triplet repeat the points.
TEST_F(TracksCommand, CornerCountsGiveTheTracksOfRunsWithTheSameCount) {
  // The first case gives every image the same rate, about 69 corners at 0.0768 megapixels. The
  // second asks for 60 in the role of image 1 and 90 in the role of image 2, so one view can need
  // two different thresholds.
  const std::vector<std::vector<std::string>> cases = {{"--corners-per-megapixel", "900"},
                                                       {"--max-corners1", "60", "--max-corners2", "90"}};
  for (const std::vector<std::string>& counts : cases) {
    SCOPED_TRACE(counts[0]);
    TempDir out;
    std::vector<std::string> call = {"tracks", "--list", Scene("seq.txt"), "--out", out.File("whole"), "-j", "2"};
    call.insert(call.end(), counts.begin(), counts.end());
    const CliResult whole = RunCli(call);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(whole.out.find("Harris thresholds chosen by count"), std::string::npos) << whole.out;

    std::vector<std::string> link = {"tracks", "--link"};
    // Shared by the loop below and by the later run with plain thresholds, so the two differ only
    // in the options passed. It returns the result for the caller to check, because a gtest ASSERT
    // can be used only in a function that returns void.
    auto runTriplet = [&](int t, const std::vector<std::string>& options, const std::string& folder) {
      const std::string a = std::to_string(t), b = std::to_string(t + 1), c = std::to_string(t + 2);
      std::vector<std::string> run = {"run", "--image1", Scene("view" + a + ".png"), "--image2", Scene("view" + b + ".png"),
                                      "--image3", Scene("view" + c + ".png"), "--cameras", Scene("P" + a + ".P"),
                                      Scene("P" + b + ".P"), Scene("P" + c + ".P"), "--no-pictures", "--out", folder};
      run.insert(run.end(), options.begin(), options.end());
      return RunCli(run);
    };
    for (int t = 0; t < kViews - 2; ++t) {
      const CliResult run = runTriplet(t, counts, out.File("run" + std::to_string(t)));
      ASSERT_EQ(run.exitCode, 0) << run.err;
      link.push_back(out.File("run" + std::to_string(t)));
    }
    link.insert(link.end(), {"--list", Scene("seq.txt"), "--out", out.File("linked")});
    const CliResult linked = RunCli(link);
    ASSERT_EQ(linked.exitCode, 0) << linked.err;
    const std::string tracks = ReadText(out.File("whole/tracks.txt"));
    EXPECT_GT(Lines(tracks), 20);
    for (const char* file : {"tracks.txt", "tracks.csv", "points.ply"}) {
      EXPECT_EQ(ReadText(out.File("linked/") + file), ReadText(out.File("whole/") + file)) << file;
    }

    // The thresholds of each triplet are those its run recorded, in both reports.
    const auto wholeReport = nlohmann::ordered_json::parse(ReadText(out.File("whole/report.json")));
    const auto linkedReport = nlohmann::ordered_json::parse(ReadText(out.File("linked/report.json")));
    EXPECT_EQ(wholeReport["harris_thresholds_by_count"], linkedReport["harris_thresholds_by_count"]);
    // There is no single threshold for the whole job when corners are chosen by count, so the
    // job's parameters must not claim one. A 'run' covers one triplet and does list its two
    // thresholds under parameters.
    EXPECT_FALSE(wholeReport["parameters"].contains("harris-threshold1"));
    for (int t = 0; t < kViews - 2; ++t) {
      const auto run = nlohmann::ordered_json::parse(ReadText(out.File("run" + std::to_string(t) + "/report.json")));
      const nlohmann::ordered_json thresholds = wholeReport["triplets"][t]["harris_thresholds_by_count"];
      EXPECT_EQ(thresholds, linkedReport["triplets"][t]["harris_thresholds_by_count"]) << t;
      // Two numbers in braces make a JSON array, so this compares the pair [threshold of image 1,
      // threshold of image 2] in that order.
      EXPECT_EQ(thresholds, nlohmann::ordered_json({run["parameters"]["harris-threshold1"],
                                                    run["parameters"]["harris-threshold2"]})) << t;
      EXPECT_EQ(wholeReport["triplets"][t]["points1"], run["counts"]["points1"]) << t;
    }
    // Per view: one detection for the same count in both roles, two for different counts.
    const nlohmann::ordered_json view1 = wholeReport["harris_thresholds_by_count"][1];
    EXPECT_EQ(view1["view"], 1);
    EXPECT_EQ(view1["as_image1"] == view1["as_image2"], counts[0] == "--corners-per-megapixel") << view1;

    // A run with the recorded thresholds as plain ones detects the same points.
    const nlohmann::ordered_json thresholds = wholeReport["triplets"][1]["harris_thresholds_by_count"];
    // dump() writes enough digits for a double to be read back unchanged. A rounded threshold
    // could gain or lose a corner at the limit, and the corner files would no longer be identical.
    const CliResult plain = runTriplet(1, {"--harris-threshold1", thresholds[0].dump(), "--harris-threshold2",
                                           thresholds[1].dump()}, out.File("plain"));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const char* file : {"image1.corners", "image2.corners"}) {
      EXPECT_EQ(ReadText(out.File("plain/") + file), ReadText(out.File("run1/") + file)) << file;
    }
  }
}

// A triplet whose result cannot be right is warned of on stderr and in report.json, naming the
// triplet; the exit code stays 0.
TEST_F(TracksCommand, TripletsWithTooFewPointsOrNoMatchesAreWarnedOf) {
  // Each case forces one kind of poor result through options alone, on good images. Twelve corners
  // are too few for image 2, and a correlation threshold of 1.5 lies above the largest value a
  // correlation coefficient can take, so nothing is paired.
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> says;
  } cases[] = {
      {{"--max-corners2", "12"}, {"warning: triplet 2 (views 2 3 4): image 2 has only 12 feature points"}},
      {{"--correlation-threshold", "1.5"},
       {"warning: triplet 0 (views 0 1 2): 0 matches: the matcher paired none",
        "warning: triplet 2 (views 2 3 4): 0 matches"}},
  };
  for (const auto& c : cases) {
    TempDir out;
    std::vector<std::string> call = {"tracks", "--list", Scene("seq.txt"), "--out", out.Path(), "-j", "1"};
    call.insert(call.end(), c.options.begin(), c.options.end());
    const CliResult result = RunCli(call);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& text : c.says) EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
    const auto report = nlohmann::ordered_json::parse(ReadText(out.File("report.json")));
    // Standard error holds one progress line per triplet plus one line per warning, so taking off
    // the three progress lines leaves the number the report has to list. Three warnings, for
    // instance, make six lines.
    EXPECT_EQ(static_cast<int>(report["warnings"].size()), Lines(result.err) - (kViews - 2)) << result.err;
  }
}

// The table separates two kinds of refusal: exit code 2 when the options themselves are missing,
// malformed or contradictory, and 1 when the call is well formed but the inputs it names do not
// fit or cannot be read. With --closed the five views make five triplets instead of three, which
// is why one run folder is reported as too few for 5.
TEST_F(TracksCommand, BadCallsAndInputsAreRefused) {
  TempDir out;
  // None of these four files exists, yet the expected message is about the number of views, so the
  // length of the list has to be checked before its files are opened.
  test::WriteText(out.File("short.txt"), "a.png a.P\nb.png b.P\n");
  // Two good views come first, so the third line added to each list is its only fault and the
  // message has to name that file.
  const std::string first = Scene("view0.png") + " " + Scene("P0.P") + "\n" + Scene("view1.png") + " " + Scene("P1.P") + "\n";
  test::WriteText(out.File("missing.txt"), first + "none.png " + Scene("P2.P") + "\n");
  test::WriteText(out.File("nocamera.txt"), first + Scene("view2.png") + " none.P\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"tracks", "--out", out.File("o")}, 2, "give either --list or --images"},
      {{"tracks", "--list", Scene("seq.txt"), "--images", Scene("view0.png"), "--out", out.File("o")}, 2,
       "give either --list or --images"},
      {{"tracks", "--images", Scene("view0.png"), Scene("view1.png"), "--out", out.File("o")}, 2,
       "--images and --cameras go together"},
      {{"tracks", "--images", Scene("view0.png"), Scene("view1.png"), "--cameras", Scene("P0.P"), "--out",
        out.File("o")}, 2, "--images names 2 images and --cameras 1 cameras"},
      {{"tracks", "--list", Scene("seq.txt"), "--out", out.File("o"), "-j", "0"}, 2, "--jobs must be 1 to 256"},
      {{"tracks", "--list", Scene("seq.txt"), "--out", out.File("o"), "--detector", "sift"}, 2, "--detector must be"},
      {{"tracks", "--list", Scene("seq.txt"), "--out", out.File("o"), "--link"}, 2, "--link needs at least one value"},
      {{"tracks", "--list", out.File("short.txt"), "--out", out.File("o")}, 1, "2 views; a sequence needs at least 3"},
      {{"tracks", "--list", Scene("seq.txt"), "--out", out.File("o"), "--closed", "--link", out.Path()}, 1,
       "1 run folders for 5 triplets"},
      {{"tracks", "--list", out.File("nocamera.txt"), "--out", out.File("o")}, 1, "none.P"},
      {{"tracks", "--list", out.File("missing.txt"), "--out", out.File("o")}, 1, "none.png"},
      {{"tracks", "--list", Scene("seq.txt"), "--out", out.File("o"), "--link", out.Path(), out.Path(), out.Path()},
       1, "report.json"},
      {{"tracks", "--list", Scene("seq.txt"), "--out", out.File("o"), "--detector", "epipolar",
        "--corners-per-megapixel", "900"}, 2, "corner counts apply to --detector harris or both"},
      {{"tracks", "--list", Scene("seq.txt"), "--out", out.File("o"), "--corners-per-megapixel", "900",
        "--max-corners2", "50"}, 2, "not both"},
      {{"tracks", "--link", out.Path(), out.Path(), out.Path(), "--list", Scene("seq.txt"), "--out", out.File("o"),
        "--max-corners1", "50"}, 2, "not with --link"},
      {{"eval-tracks", "--tracks", Scene("seq.txt")}, 2, "cameras needed"},
  };
  for (const Case& c : cases) {
    const CliResult result = RunCli(c.args);
    // EXPECT rather than ASSERT lets the remaining rows run after a failure; the last argument is
    // printed to help tell the rows apart.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// A report edited by hand gives only its sound values, and the matches linked are those of the match
// files, whatever the reports counted.
TEST_F(TracksCommand, RunFoldersEditedByHandAreReadForWhatTheyHold) {
  TempDir out;
  std::vector<std::string> link = {"tracks", "--link"};
  for (int t = 0; t < kViews - 2; ++t) {
    const std::string folder = out.File("run" + std::to_string(t));
    const std::string a = std::to_string(t), b = std::to_string(t + 1), c = std::to_string(t + 2);
    const CliResult run = RunCli({"run", "--image1", Scene("view" + a + ".png"), "--image2", Scene("view" + b + ".png"),
                                  "--image3", Scene("view" + c + ".png"), "--cameras", Scene("P" + a + ".P"),
                                  Scene("P" + b + ".P"), Scene("P" + c + ".P"), "--out", folder, "--no-pictures"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    link.push_back(folder);
  }
  nlohmann::json report = nlohmann::json::parse(ReadText(out.File("run0/report.json")));
  // Three kinds of unusable value: 2^64 - 1, which no signed 64-bit integer can hold, a negative
  // count, and a number where an object is expected. Each must be ignored on its own without the
  // folder being refused.
  report["counts"]["matches_after_filter"] = 18446744073709551615u;
  report["counts"]["points1"] = -4;
  report["times_ms"] = 5;
  test::WriteText(out.File("run0/report.json"), report.dump());
  const std::string matches = ReadText(out.File("run1/matches.matches"));
  size_t cut = 0;
  // Each pass moves cut to the start of the next line, so after ten passes it is the length of the
  // first ten lines. The file must have at least that many: a failed find returns npos, and adding
  // 1 wraps to 0.
  for (int line = 0; line < 10; ++line) cut = matches.find('\n', cut) + 1;
  test::WriteText(out.File("run1/matches.matches"), matches.substr(0, cut));
  int expected = 0;
  // Counted after the edits and from the match files, so triplet 1 contributes its shortened 10
  // and the false count in the first report plays no part.
  for (int t = 0; t < kViews - 2; ++t) expected += Lines(ReadText(out.File("run" + std::to_string(t) + "/matches.matches")));

  link.insert(link.end(), {"--list", Scene("seq.txt"), "--out", out.File("linked")});
  const CliResult linked = RunCli(link);
  ASSERT_EQ(linked.exitCode, 0) << linked.err;
  EXPECT_NE(linked.out.find("Matches: " + std::to_string(expected) + " in all triplets"), std::string::npos)
      << linked.out;
  const nlohmann::json triplets = nlohmann::json::parse(ReadText(out.File("linked/report.json")))["triplets"];
  EXPECT_TRUE(triplets[0]["points1"].is_null());  // unknown: no warning of too few points is made of it
  EXPECT_EQ(linked.err.find("feature points"), std::string::npos) << linked.err;
  EXPECT_EQ(triplets[0]["matches_after_filter"], Lines(ReadText(out.File("run0/matches.matches"))));
  // An unusable times_ms is replaced by an object with a total of zero, so readers of the report
  // still find the usual shape.
  EXPECT_EQ(triplets[0]["times_ms"], nlohmann::json({{"total", 0.0}}));
  EXPECT_EQ(triplets[1]["matches_after_filter"], 10);
}

// Run folders given out of triplet order are refused, naming the folder.
TEST_F(TracksCommand, RunFoldersOutOfOrderAreRefused) {
  TempDir out;
  std::vector<std::string> link = {"tracks", "--link"};
  // Every run is valid and its folder is named after its true triplet; only the order given to
  // --link is wrong. The first folder is therefore run1, which starts at view1.png where triplet 0
  // of the list starts at view0.png.
  for (const int t : {1, 0, 2}) {
    const std::string folder = out.File("run" + std::to_string(t));
    const std::string a = std::to_string(t), b = std::to_string(t + 1), c = std::to_string(t + 2);
    const CliResult run = RunCli({"run", "--image1", Scene("view" + a + ".png"), "--image2", Scene("view" + b + ".png"),
                                  "--image3", Scene("view" + c + ".png"), "--cameras", Scene("P" + a + ".P"),
                                  Scene("P" + b + ".P"), Scene("P" + c + ".P"), "--out", folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    link.push_back(folder);
  }
  link.insert(link.end(), {"--list", Scene("seq.txt"), "--out", out.File("linked")});
  const CliResult linked = RunCli(link);
  EXPECT_EQ(linked.exitCode, 1);
  EXPECT_NE(linked.err.find(out.File("run1") + ": its image 1 is view1.png, but triplet 0 has"), std::string::npos)
      << linked.err;
}

// Inputs that never end or never come (a device, a pipe with no writer) are refused at once, naming the
// file, before the output folder is touched.
TEST_F(TracksCommand, InputsThatNeverEndAreRefusedAtOnce) {
  TempDir out;
  // An ordinary open for reading on a pipe without a writer blocks, so a tool that simply opened
  // its inputs would hang here instead of failing an expectation.
  ASSERT_EQ(mkfifo(out.File("fifo").c_str(), 0600), 0);
  // Devices and the pipe are tried both as image and as camera. The pipe is turned down with a
  // different message in each role: as an image for not being a regular file, as a camera for
  // having no writer.
  const struct {
    std::string list;
    std::string named;
  } cases[] = {{ListWith(1, "/dev/zero", ""), "/dev/zero: is not a regular file"},
               {ListWith(1, "", "/dev/urandom"), "/dev/urandom: is not a regular file"},
               {ListWith(2, out.File("fifo"), ""), out.File("fifo") + ": is not a regular file"},
               {ListWith(0, "", out.File("fifo")), out.File("fifo") + ": no program writes to this pipe"}};
  for (const auto& c : cases) {
    test::WriteText(out.File("seq.txt"), c.list);
    const CliResult result = RunCli({"tracks", "--list", out.File("seq.txt"), "--out", out.File("o")});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    // The cases share this folder name, so it has to be still absent after each of them, which
    // shows that inputs are checked before any output is made.
    EXPECT_FALSE(test::FileExists(out.File("o")));
  }
  // --link: a run folder whose match file is a device.
  std::filesystem::create_directory(out.File("r0"));
  // An empty JSON object is enough as a report for the command to go on to the match file, which
  // is the input under test.
  test::WriteText(out.File("r0/report.json"), "{}");
  // The link has an ordinary name and leads to a device, so the check has to look at what the path
  // resolves to and not at the link itself.
  ASSERT_EQ(symlink("/dev/zero", out.File("r0/matches.matches").c_str()), 0);
  test::WriteText(out.File("seq.txt"), ListWith(-1, "", ""));
  const CliResult linked = RunCli({"tracks", "--link", out.File("r0"), "--list", out.File("seq.txt"), "--out", out.File("o")});
  EXPECT_EQ(linked.exitCode, 1);
  // The whole of standard error is compared, so not even a progress line may come before the
  // refusal.
  EXPECT_EQ(linked.err, "tessaly-cli tracks: " + out.File("r0") + "/matches.matches: is not a regular file\n");
}

// Every listed image is measured from its header before any work, as 'run' measures its three.
TEST_F(TracksCommand, ImagesAboveTheLimitAreRefusedFromTheirHeaders) {
  TempDir out;
  // 40000 x 25000 is 10^9 pixels, the 1000.0 megapixels of the message. The file has no pixel data
  // to decode, so the size can come only from its header.
  test::WriteText(out.File("bomb.png"), test::PngHeaderOnly(40000, 25000));
  test::WriteText(out.File("seq.txt"), ListWith(2, out.File("bomb.png"), ""));
  const CliResult bomb = RunCli({"tracks", "--list", out.File("seq.txt"), "--out", out.File("o")});
  EXPECT_EQ(bomb.exitCode, 1);
  EXPECT_NE(bomb.err.find("bomb.png: 40000 x 25000 pixels (1000.0 megapixels) is above the limit of 100 megapixels"),
            std::string::npos) << bomb.err;
  EXPECT_NE(bomb.err.find("Give --max-megapixels 1000 or more to go ahead."), std::string::npos) << bomb.err;
  // At 0.0768 megapixels the ordinary views exceed a limit of 0.05. The message rounds the size to
  // 0.1 but shows the limit as given.
  const CliResult lowered = RunCli({"tracks", "--list", Scene("seq.txt"), "--out", out.File("o"), "--max-megapixels", "0.05"});
  EXPECT_EQ(lowered.exitCode, 1);
  EXPECT_NE(lowered.err.find("view0.png: 320 x 240 pixels (0.1 megapixels) is above the limit of 0.05"), std::string::npos)
      << lowered.err;
  EXPECT_FALSE(test::FileExists(out.File("o")));
}

// A path is any bytes: the report holds what JSON can (U+FFFD for the rest), and export finds the list
// that the report names.
TEST_F(TracksCommand, PathsThatAreNotUtf8AreReportedAndFollowed) {
  TempDir out;
  // The byte 0xFF never occurs in valid UTF-8, so this folder name cannot be stored in JSON as it
  // is.
  const std::string folder = out.File("v\xff");
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(Scene("view1.png"), folder + "/view1.png");
  test::WriteText(folder + "/seq.txt", ListWith(1, folder + "/view1.png", ""));
  const CliResult tracks = RunCli({"tracks", "--list", folder + "/seq.txt", "--out", out.File("t"), "-j", "1"});
  ASSERT_EQ(tracks.exitCode, 0) << tracks.err;
  const auto report = nlohmann::json::parse(ReadText(out.File("t/report.json")));
  // EF BF BD is the UTF-8 form of U+FFFD. No folder of that name exists, so the export below
  // cannot succeed by opening this string as it stands.
  EXPECT_EQ(report["inputs"]["list"], out.File("v\xEF\xBF\xBD/seq.txt"));
  const CliResult exported = RunCli({"export", "--format", "ply", "--from", out.File("t"), "--out", out.File("e")});
  EXPECT_EQ(exported.exitCode, 0) << exported.err;
}

// An output folder that is one of the run folders read is refused before its report is removed.
TEST_F(TracksCommand, AnOutputFolderAmongTheRunFoldersIsRefusedFirst) {
  TempDir out;
  for (const char* folder : {"r0", "r1", "r2"}) {
    std::filesystem::create_directory(out.File(folder));
    test::WriteText(out.File(folder) + "/report.json", "{}");
  }
  // The trailing "/." spells r1 differently from the value given to --link, so comparing the two
  // strings would miss that they are the same folder.
  const CliResult linked = RunCli({"tracks", "--link", out.File("r0"), out.File("r1"), out.File("r2"), "--list",
                                   Scene("seq.txt"), "--out", out.File("r1") + "/."});
  EXPECT_EQ(linked.exitCode, 1);
  EXPECT_NE(linked.err.find("is also one of the run folders given to --link"), std::string::npos) << linked.err;
  // Other failing jobs do remove an old report from their output folder; here it belongs to an
  // input, so the refusal has to come before that step.
  EXPECT_TRUE(test::FileExists(out.File("r1/report.json")));
}

// The pictures folders of an earlier job's later triplets go; a folder holding anything of the user's stays.
TEST_F(TracksCommand, PicturesOfTripletsNotRunAgainAreRemoved) {
  TempDir out;
  // The job below has a single triplet, number 000, so the first two folders look like leftovers
  // of a longer job. The third has four digits where the tool writes three for such a number.
  for (const char* folder : {"triplet-003", "triplet-004", "triplet-0005"}) {
    std::filesystem::create_directories(out.File(folder));
    test::WriteText(out.File(folder) + "/corners-1.png", "");
  }
  // A file the tool did not write makes this folder one to keep, although its name fits the
  // pattern just as triplet-003 does.
  test::WriteText(out.File("triplet-004/notes.txt"), "mine");
  test::WriteText(out.File("seq.txt"), ListWith(-1, "", ""));
  const CliResult tracks = RunCli({"tracks", "--list", out.File("seq.txt"), "--out", out.Path(), "--pictures"});
  ASSERT_EQ(tracks.exitCode, 0) << tracks.err;
  EXPECT_TRUE(test::FileExists(out.File("triplet-000/matches-2-3.png")));
  EXPECT_FALSE(test::FileExists(out.File("triplet-003")));
  EXPECT_TRUE(test::FileExists(out.File("triplet-004/notes.txt")));
  EXPECT_TRUE(test::FileExists(out.File("triplet-0005/corners-1.png")));  // not a name of ours
}

}  // namespace
}  // namespace tessaly
