/*
 * Exports the results of a pipeline run as a COLMAP database with a text model or as a PLY point
 * cloud, and reads the written files back to compare them with the matches they came from. The
 * suite runs the pipeline once and shares that run folder, so tests read it and write only to
 * temporary folders of their own. Database and Values turn SQLite rows and blobs into plain values
 * for the comparisons. Besides the contents, the tests pin down what an export refuses, what it
 * may overwrite and how it names images.
 */
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "files/MatchFile.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

// TESSALY_SOURCE_DIR is fixed at build time, so the samples are found whatever the working
// directory of the test is.
std::string Sample(const std::string& name) { return std::string(TESSALY_SOURCE_DIR) + "/data/sample/" + name; }

// One run of the pipeline on the bundled sample, with its cameras, shared by the tests of the suite.
class ExportCommand : public ::testing::Test {
 protected:
  // Called once before the first test of the suite. The folder has to be created first, because
  // Run() builds its path from s_dir.
  static void SetUpTestSuite() {
    s_dir = std::make_unique<TempDir>();
    const test::CliResult run = RunCli({"run", "--image1", Sample("image1.png"), "--image2", Sample("image2.png"),
                                        "--image3", Sample("image3.png"), "--cameras", Sample("P1.P"), Sample("P2.P"),
                                        Sample("P3.P"), "--out", Run()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  static void TearDownTestSuite() { s_dir.reset(); }
  static std::string Run() { return s_dir->File("run"); }
  // Reads the file anew on each call. The order of the matches matters to the tests: match i is
  // expected as keypoint i in the database.
  static std::vector<Match> RunMatches() { return ReadMatchFile(Run() + "/matches.matches").value.matches; }

  static std::unique_ptr<TempDir> s_dir;
};
std::unique_ptr<TempDir> ExportCommand::s_dir;

// Owns a read-only connection, so a query can neither create a missing database nor change the one
// under test. A failed open can still leave a handle that needs closing, and sqlite3_close accepts
// null, so the destructor closes without a check.
struct Database {
  sqlite3* db = nullptr;
  explicit Database(const std::string& path) { EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK); }
  ~Database() { sqlite3_close(db); }

  // Every row of a query, each column as text or, for blobs, as raw bytes.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) const {
    sqlite3_stmt* statement = nullptr;
    // A query that fails to prepare leaves the statement null: the test is marked as failed, the
    // loop is skipped and the result is empty.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    std::vector<std::vector<std::string>> rows;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        // SQLite hands out a number as its text when asked for a blob, which is why tests compare
        // counts and ids with strings such as "3". The blob is fetched before its size, since that
        // call may convert the value, and the bytes are copied at once because the next step
        // invalidates the pointer.
        const void* bytes = sqlite3_column_blob(statement, c);
        row.emplace_back(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(statement, c)));
      }
      rows.push_back(row);
    }
    // An unfinalized statement would keep sqlite3_close from closing the connection.
    sqlite3_finalize(statement);
    return rows;
  }
};

// Reads a blob as an array of T in the machine's byte order; 16 bytes give four 32-bit values, and
// a remainder too short for a T is dropped. Copying with memcpy avoids reading through a pointer
// that may not be aligned for T, and requires T to be trivially copyable.
template <typename T>
std::vector<T> Values(const std::string& blob) {
  std::vector<T> values(blob.size() / sizeof(T));
  std::memcpy(values.data(), blob.data(), values.size() * sizeof(T));
  return values;
}

TEST_F(ExportCommand, DatabaseHoldsEachMatchAsKeypointsInColmapsConventionAndIndexPairs) {
  TempDir out;
  const test::CliResult exported = RunCli({"export", "--format", "colmap", "--from", Run(), "--out", out.Path()});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const std::vector<Match> matches = RunMatches();
  // Guards the loops below, which would pass without comparing anything if the run had no matches.
  ASSERT_GT(matches.size(), 100u);

  const Database database(out.File("database.db"));
  const auto images = database.Rows("SELECT image_id, name, camera_id FROM images ORDER BY image_id");
  ASSERT_EQ(images.size(), 3u);
  const auto keypoints = database.Rows("SELECT image_id, rows, cols, data FROM keypoints ORDER BY image_id");
  ASSERT_EQ(keypoints.size(), 3u);
  for (size_t v = 0; v < 3; ++v) {
    EXPECT_EQ(images[v][1], "image" + std::to_string(v + 1) + ".png");
    EXPECT_EQ(keypoints[v][1], std::to_string(matches.size()));
    EXPECT_EQ(keypoints[v][2], "2");
    const std::vector<float> xy = Values<float>(keypoints[v][3]);
    ASSERT_EQ(xy.size(), 2 * matches.size());
    for (size_t m = 0; m < matches.size(); ++m) {
      // COLMAP puts the center of the top left pixel at (0.5, 0.5), while the matches have it at
      // (0, 0), so a match at x = 12 must be stored as 12.5. Coordinates alternate x, y; the
      // ASSERT stops at the first mismatch instead of reporting thousands.
      ASSERT_EQ(xy[2 * m], matches[m].x[v] + 0.5f) << v << " " << m;
      ASSERT_EQ(xy[2 * m + 1], matches[m].y[v] + 0.5f) << v << " " << m;
    }
  }
  // Pairs 1-2, 1-3 and 2-3 under COLMAP's pair ids, each matching keypoint i to keypoint i, as raw
  // matches and as the inliers of a calibrated two-view geometry.
  for (const char* table : {"matches", "two_view_geometries"}) {
    const auto pairs = database.Rows(std::string("SELECT pair_id, rows, data FROM ") + table + " ORDER BY pair_id");
    ASSERT_EQ(pairs.size(), 3u) << table;
    // A pair id is 2147483647 times the smaller image id plus the larger one: images 1 and 2 give
    // 2147483649, images 2 and 3 give 4294967294 + 3 = 4294967297. Ordering by it therefore lists
    // the pairs as 1-2, 1-3, 2-3.
    const char* ids[] = {"2147483649", "2147483650", "4294967297"};
    for (size_t p = 0; p < 3; ++p) {
      EXPECT_EQ(pairs[p][0], ids[p]);
      const std::vector<std::uint32_t> indices = Values<std::uint32_t>(pairs[p][2]);
      ASSERT_EQ(indices.size(), 2 * matches.size());
      for (std::uint32_t i = 0; i < matches.size(); ++i) ASSERT_TRUE(indices[2 * i] == i && indices[2 * i + 1] == i);
    }
  }
  EXPECT_EQ(database.Rows("SELECT DISTINCT config FROM two_view_geometries")[0][0], "2");

  // The known poses as a text model, each image line followed by its (empty) points line.
  const std::string images3 = test::ReadText(out.File("sparse/images.txt"));
  EXPECT_NE(images3.find(" 1 image1.png\n\n2 "), std::string::npos) << images3;
  EXPECT_NE(test::ReadText(out.File("sparse/cameras.txt")).find("\n1 PINHOLE 640 480 "), std::string::npos);
  EXPECT_TRUE(test::FileExists(out.File("sparse/points3D.txt")));
}

// Needs a run of its own, since the shared one is made without --subpixel. The refined text file
// serves as the reference, and image 2 stands for the three views.
TEST_F(ExportCommand, SubpixelMatchesOfTheRunBecomeTheKeypoints) {
  TempDir dir;
  const test::CliResult run = RunCli({"run", "--image1", Sample("image1.png"), "--image2", Sample("image2.png"), "--image3",
                                      Sample("image3.png"), "--cameras", Sample("P1.P"), Sample("P2.P"), Sample("P3.P"),
                                      "--subpixel", "--no-pictures", "--out", dir.File("run")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const test::CliResult exported = RunCli({"export", "--format", "colmap", "--from", dir.File("run"), "--out", dir.File("out")});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_NE(exported.out.find("sub-pixel positions"), std::string::npos) << exported.out;
  std::istringstream refined(test::ReadText(dir.File("run/matches-subpixel.txt")));
  const Database database(dir.File("out/database.db"));
  const std::vector<float> xy = Values<float>(database.Rows("SELECT data FROM keypoints WHERE image_id = 2")[0][0]);
  double x1, y1, x2, y2, x3, y3;
  size_t m = 0, fractional = 0;
  // Ends when six more numbers cannot be read. The half pixel is added in double and rounded to
  // float once, since the comparison is exact and rounding first could differ in the last bit.
  for (; refined >> x1 >> y1 >> x2 >> y2 >> x3 >> y3; ++m) {
    ASSERT_LT(2 * m + 1, xy.size());
    EXPECT_EQ(xy[2 * m], static_cast<float>(x2 + 0.5));
    EXPECT_EQ(xy[2 * m + 1], static_cast<float>(y2 + 0.5));
    fractional += x2 != std::floor(x2);
  }
  // Equal lengths show that no keypoint is left over after the last refined match. The count of
  // fractional x2 shows that the positions really are refined; whole-pixel values in both files
  // would otherwise pass the comparison.
  EXPECT_EQ(2 * m, xy.size());
  EXPECT_GT(fractional, m / 2);
}

TEST_F(ExportCommand, RefusesWhatItCannotExportAndWritesNothingThen) {
  TempDir out;
  TempDir empty;
  TempDir notReport;
  test::WriteText(notReport.File("report.json"), "[1, 2]\n");
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    std::string from;
    std::string message;
  };
  // The third case passes valid cameras in the wrong order, so only a comparison with the matches
  // can reveal the mistake. All cases share one output folder: a file left by any refusal would
  // show up in the checks after it.
  const Case cases[] = {
      {"not a run folder", {}, empty.Path(), "report.json"},
      {"a report that is no JSON object", {}, notReport.Path(), "report.json: not a report of 'tessaly-cli run'"},
      {"cameras of other views", {"--cameras", Sample("P3.P"), Sample("P1.P"), Sample("P2.P")}, Run(),
       "do not fit the matches"},
      {"images of another size", {"--images", Sample("truth.png"), Sample("truth.png"), Sample("truth.png")}, Run(),
       ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> call = {"export", "--format", "colmap", "--from", c.from, "--out", out.Path()};
    call.insert(call.end(), c.extra.begin(), c.extra.end());
    const test::CliResult result = RunCli(call);
    EXPECT_EQ(result.exitCode, 1) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
    EXPECT_FALSE(test::FileExists(out.File("database.db"))) << c.what;
    EXPECT_FALSE(test::FileExists(out.File("sparse/cameras.txt"))) << c.what;
  }

  // An earlier export is kept unless --overwrite is given.
  ASSERT_EQ(RunCli({"export", "--format", "colmap", "--from", Run(), "--out", out.Path()}).exitCode, 0);
  // The explicit length keeps the zero byte, at which a plain C string would end: 15 characters,
  // the zero and 7 more make 23. These first 16 bytes are the SQLite file header, which lets
  // --overwrite accept the file as a database; one without it is refused even then.
  const std::string earlier = std::string("SQLite format 3\0earlier", 23);
  test::WriteText(out.File("database.db"), earlier);
  const test::CliResult again = RunCli({"export", "--format", "colmap", "--from", Run(), "--out", out.Path()});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("--overwrite"), std::string::npos) << again.err;
  EXPECT_EQ(test::ReadText(out.File("database.db")), earlier);
  EXPECT_EQ(RunCli({"export", "--format", "colmap", "--from", Run(), "--out", out.Path(), "--overwrite"}).exitCode, 0);
  EXPECT_NE(test::ReadText(out.File("database.db")), earlier);
}

// --overwrite replaces what an earlier export wrote under its own names and nothing else: COLMAP's
// models in sparse/0, the user's notes and a folder where the database goes stay as they are.
TEST_F(ExportCommand, OverwriteReplacesOnlyTheFilesOfAnEarlierExport) {
  TempDir out;
  // The foreign files exist before the first export, so both the first write and the replacement
  // have to leave them alone.
  std::filesystem::create_directories(out.File("sparse/0"));
  test::WriteText(out.File("sparse/0/cameras.bin"), "mapper");
  test::WriteText(out.File("sparse/notes.txt"), "notes");
  const std::vector<std::string> call = {"export", "--format", "colmap", "--from", Run(), "--out", out.Path(), "--overwrite"};
  ASSERT_EQ(RunCli(call).exitCode, 0);
  // Any regular file under a model file's name may be replaced, whatever it holds, whereas
  // database.db must also look like a database, as the cases below show.
  test::WriteText(out.File("sparse/images.txt"), "earlier");
  const test::CliResult again = RunCli(call);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(test::ReadText(out.File("sparse/images.txt")), "earlier");
  EXPECT_EQ(test::ReadText(out.File("sparse/0/cameras.bin")), "mapper");
  EXPECT_EQ(test::ReadText(out.File("sparse/notes.txt")), "notes");

  // Names that hold what no export wrote are refused, and left as they are.
  const struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::string kept;  // a file that must still be there
    std::string message;
  } cases[] = {
      {"a folder as the database",
       [](const TempDir& dir) {
         std::filesystem::create_directories(dir.File("database.db"));
         test::WriteText(dir.File("database.db/mine.txt"), "mine");
       },
       "database.db/mine.txt", "database.db: is a folder"},
      {"a file that is no database", [](const TempDir& dir) { test::WriteText(dir.File("database.db"), "mine"); },
       "database.db", "database.db: is not a database"},
      {"a folder as a model file",
       [](const TempDir& dir) {
         std::filesystem::create_directories(dir.File("sparse/cameras.txt"));
         test::WriteText(dir.File("sparse/cameras.txt/mine.txt"), "mine");
       },
       "sparse/cameras.txt/mine.txt", "sparse/cameras.txt: is not a file"},
      {"a file as the model's folder", [](const TempDir& dir) { test::WriteText(dir.File("sparse"), "mine"); }, "sparse",
       "sparse: is a file"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir);
    const test::CliResult result = RunCli({"export", "--format", "colmap", "--from", Run(), "--out", dir.Path(), "--overwrite"});
    EXPECT_EQ(result.exitCode, 1) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
    EXPECT_EQ(test::ReadText(dir.File(c.kept)), "mine") << c.what;
  }
}

// The database is written aside and renamed over the name, as every file of the tool: a link stays a
// link to the file it names, and what a killed export left is cleared by the next one.
TEST_F(ExportCommand, DatabaseFollowsItsLinkAndTemporariesOfAKilledExportAreCleared) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("store"));
  std::filesystem::create_directories(dir.File("out"));
  // A relative link target is resolved from the link's own folder, so this names store/kept.db,
  // which does not exist yet. The export has to create it there; renaming onto the link itself
  // would replace the link with a file.
  std::filesystem::create_symlink("../store/kept.db", dir.File("out/database.db"));
  test::WriteText(dir.File("out/database.db.tmp-Ab12Cd"), "killed");
  // SQLite names its rollback journal after the database with "-journal" added, so a killed export
  // can leave both files. The next name has the same start but a suffix of seven characters
  // instead of six, and must survive.
  test::WriteText(dir.File("out/database.db.tmp-Ab12Cd-journal"), "killed");
  test::WriteText(dir.File("out/database.db.tmp-notours"), "mine");
  const test::CliResult result = RunCli({"export", "--format", "colmap", "--from", Run(), "--out", dir.File("out")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("out/database.db")));
  EXPECT_EQ(Database(dir.File("store/kept.db")).Rows("SELECT COUNT(*) FROM images")[0][0], "3");
  EXPECT_FALSE(test::FileExists(dir.File("out/database.db.tmp-Ab12Cd")));
  EXPECT_FALSE(test::FileExists(dir.File("out/database.db.tmp-Ab12Cd-journal")));
  EXPECT_EQ(test::ReadText(dir.File("out/database.db.tmp-notours")), "mine");
}

TEST_F(ExportCommand, ImagesOfSeveralFoldersAreNamedFromTheFolderThatHoldsThemAll) {
  // The cameras of a rig: one folder each, the same frame names.
  TempDir dir;
  // The file names are equal, so only the folders tell the views apart. The deepest folder holding
  // all three is rig, which makes the names cam0/frame.png, cam1/frame.png and
  // cam1/wide/frame.png.
  const std::string views[] = {"rig/cam0/frame.png", "rig/cam1/frame.png", "rig/cam1/wide/frame.png"};
  for (int k = 0; k < 3; ++k) {
    std::filesystem::create_directories(std::filesystem::path(dir.File(views[k])).parent_path());
    std::filesystem::copy_file(Sample("image" + std::to_string(k + 1) + ".png"), dir.File(views[k]));
  }
  // The second path takes a detour through cam0, so the names come out right only if ".." is
  // resolved before the common folder is sought.
  const test::CliResult exported = RunCli({"export", "--format", "colmap", "--from", Run(), "--out", dir.File("out"),
                                           "--images", dir.File(views[0]), dir.File("rig/cam0/../cam1/frame.png"),
                                           dir.File(views[2])});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const Database database(dir.File("out/database.db"));
  EXPECT_EQ(database.Rows("SELECT name FROM images ORDER BY image_id"),
            (std::vector<std::vector<std::string>>{{"cam0/frame.png"}, {"cam1/frame.png"}, {"cam1/wide/frame.png"}}));
  const std::string images = test::ReadText(dir.File("out/sparse/images.txt"));
  EXPECT_NE(images.find(" 1 cam0/frame.png\n"), std::string::npos) << images;
  EXPECT_NE(images.find(" 3 cam1/wide/frame.png\n"), std::string::npos) << images;
  // The trailing space marks the end of the path; without it a deeper folder such as rig/cam0
  // would match too.
  EXPECT_NE(exported.out.find("--image_path " + std::filesystem::path(dir.File("rig")).lexically_normal().string() + " "),
            std::string::npos)
      << exported.out;

  // The same image twice cannot be told apart.
  const test::CliResult twice = RunCli({"export", "--format", "colmap", "--from", Run(), "--out", dir.File("out2"),
                                        "--images", dir.File(views[0]), dir.File("rig/../rig/cam0/frame.png"),
                                        dir.File(views[2])});
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_NE(twice.err.find("two views are this image"), std::string::npos) << twice.err;
}

TEST_F(ExportCommand, ProjectiveCamerasGiveTheDatabaseAlone) {
  // The same views after a projective change of the world frame, P H^-1: the images and matches are
  // unchanged, but the cameras no longer take the form K [R | t] with a skew-free K.
  TempDir dir;
  // Its last row is not (0, 0, 0, 1), which makes the change projective rather than affine. The
  // same matrix is applied to the three cameras, so their mutual geometry, and with it the fit to
  // the matches, is kept.
  const double Hinv[16] = {1, 0.4, 0, 0, 0, 1, 0.3, 0, 0, 0, 1, 0, 0.02, 0, 0.01, 1};
  std::vector<std::string> cameras = {"--cameras"};
  for (const char* name : {"P1.P", "P2.P", "P3.P"}) {
    std::istringstream in(test::ReadText(Sample(name)));
    double P[12];
    for (double& value : P) in >> value;
    std::ostringstream out;
    out.precision(17);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        // Row r of P times column c of Hinv, both stored row by row. For c = 0 this gives P[4r] +
        // 0.02 P[4r + 3]; for c = 3 it leaves P[4r + 3] as it was.
        for (int k = 0; k < 4; ++k) sum += P[4 * r + k] * Hinv[4 * k + c];
        out << sum << (c == 3 ? "\n" : " ");
      }
    }
    test::WriteText(dir.File(name), out.str());
    cameras.push_back(dir.File(name));
  }
  std::vector<std::string> call = {"export", "--format", "colmap", "--from", Run(), "--out", dir.File("out")};
  call.insert(call.end(), cameras.begin(), cameras.end());
  const test::CliResult result = RunCli(call);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Exit code 0 with a message on the error stream: leaving out the model is a warning, not a
  // failure.
  EXPECT_NE(result.err.find("projective"), std::string::npos) << result.err;
  EXPECT_TRUE(test::FileExists(dir.File("out/database.db")));
  EXPECT_FALSE(test::FileExists(dir.File("out/sparse/images.txt")));
  const Database database(dir.File("out/database.db"));
  // In COLMAP's numbering 3 is an uncalibrated two-view geometry, where the calibrated export has
  // 2, and camera model 0 is SIMPLE_PINHOLE.
  EXPECT_EQ(database.Rows("SELECT DISTINCT config FROM two_view_geometries")[0][0], "3");
  EXPECT_EQ(database.Rows("SELECT DISTINCT model FROM cameras")[0][0], "0");
}

TEST_F(ExportCommand, TracksGiveEachViewItsKeypointsAndEachPairOfViewsTheTracksTheyShare) {
  // Three tracks over the sample's views taken from the run's first matches: one through all three
  // views, one through views 0-1 and one through views 1-2.
  const std::vector<Match> m = RunMatches();
  TempDir dir;
  // One observation as "view x y"; a track is a line of these, with views counted from 0.
  auto at = [&](int match, int view) {
    return std::to_string(view) + " " + std::to_string(m[match].x[view]) + " " + std::to_string(m[match].y[view]);
  };
  std::filesystem::create_directories(dir.File("tracks"));
  test::WriteText(dir.File("tracks/tracks.txt"),
                  at(0, 0) + " " + at(0, 1) + " " + at(0, 2) + "\n" + at(1, 0) + " " + at(1, 1) + "\n" + at(2, 1) + " " +
                      at(2, 2) + "\n");
  test::WriteText(dir.File("seq.txt"), Sample("image1.png") + " " + Sample("P1.P") + "\n" + Sample("image2.png") + " " +
                                           Sample("P2.P") + "\n" + Sample("image3.png") + " " + Sample("P3.P") + "\n");
  // A missing --list is a wrong call, hence exit 2. The next export uses the same folder without
  // --overwrite and succeeds, so this one must not leave a database behind.
  const test::CliResult missingList = RunCli({"export", "--format", "colmap", "--from", dir.File("tracks"), "--out", dir.File("out")});
  EXPECT_EQ(missingList.exitCode, 2);
  EXPECT_NE(missingList.err.find("--list"), std::string::npos) << missingList.err;
  const test::CliResult exported = RunCli({"export", "--format", "colmap", "--from", dir.File("tracks"), "--list",
                                           dir.File("seq.txt"), "--out", dir.File("out")});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;

  const Database database(dir.File("out/database.db"));
  const auto keypoints = database.Rows("SELECT rows FROM keypoints ORDER BY image_id");
  ASSERT_EQ(keypoints.size(), 3u);
  // View 0 sees tracks 1 and 2, view 1 all three, and view 2 tracks 1 and 3. Keypoints are
  // numbered within their view, so track 3 is keypoint 2 in view 1 but keypoint 1 in view 2, which
  // gives the pair 2, 1 below.
  EXPECT_EQ(keypoints, (std::vector<std::vector<std::string>>{{"2"}, {"3"}, {"2"}}));
  const auto pairs = database.Rows("SELECT pair_id, data FROM two_view_geometries ORDER BY pair_id");
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(Values<std::uint32_t>(pairs[0][1]), (std::vector<std::uint32_t>{0, 0, 1, 1}));  // views 0-1: tracks 1, 2
  EXPECT_EQ(Values<std::uint32_t>(pairs[1][1]), (std::vector<std::uint32_t>{0, 0}));        // views 0-2: track 1
  EXPECT_EQ(Values<std::uint32_t>(pairs[2][1]), (std::vector<std::uint32_t>{0, 0, 2, 1}));  // views 1-2: tracks 1, 3
  EXPECT_TRUE(test::FileExists(dir.File("out/sparse/images.txt")));
}

TEST_F(ExportCommand, PlyHoldsOneAccuratePointPerMatch) {
  TempDir out;
  const test::CliResult result = RunCli({"export", "--format", "ply", "--from", Run(), "--out", out.Path()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::istringstream ply(test::ReadText(out.File("points.ply")));
  std::string line;
  size_t vertices = 0;
  while (std::getline(ply, line) && line != "end_header") {
    // rfind from position 0 tests for a prefix; 15 is the length of "element vertex ", so the rest
    // of the line is the count.
    if (line.rfind("element vertex ", 0) == 0) vertices = std::stoul(line.substr(15));
  }
  EXPECT_EQ(vertices, RunMatches().size());
  // One set of properties with the tracks' points.ply: x y z, red green blue, track, views, error.
  double x, y, z, red, green, blue, track, views, error, sum = 0;
  size_t rows = 0;
  // The header loop has consumed end_header, so the stream stands at the first vertex. Each pass
  // needs nine numbers and ends at the first incomplete row; comparing rows with the header's
  // count catches a file cut short.
  while (ply >> x >> y >> z >> red >> green >> blue >> track >> views >> error) {
    EXPECT_EQ(track, static_cast<double>(rows));  // every match of the sample has its point
    EXPECT_EQ(views, 3);
    EXPECT_TRUE(red == green && green == blue) << "the sample's images are gray";
    sum += error;
    ++rows;
  }
  EXPECT_EQ(rows, vertices);
  // With no rows the mean would be 0/0, a NaN, and the comparison would fail rather than pass.
  EXPECT_LT(sum / static_cast<double>(rows), 1.0);  // whole-pixel matches of the sample are within a pixel
}

}  // namespace
}  // namespace tessaly
