// One job at a time in an output folder: while another holds it (here this test, through the same lock
// the commands take), run, tracks, tracks --link and export refuse at once and write nothing there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/FolderLock.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

std::string Sample(const std::string& name) { return std::string(TESSALY_SOURCE_DIR) + "/data/sample/" + name; }

TEST(OutputFolderLock, ASecondJobOnAFolderIsRefusedAtOnce) {
  TempDir dir;
  const std::vector<std::string> images = {"--image1", Sample("image1.png"), "--image2", Sample("image2.png"),
                                           "--image3", Sample("image3.png")};
  // Has no --out yet: the list is copied for the first run and gets the busy folder later, as an
  // option may be given once only.
  std::vector<std::string> run = {"run", "--cameras", Sample("P1.P"), Sample("P2.P"), Sample("P3.P"), "--no-pictures"};
  run.insert(run.end(), images.begin(), images.end());
  std::vector<std::string> firstRun = run;
  firstRun.insert(firstRun.end(), {"--out", dir.File("run")});
  // A finished result in a folder of its own. The calls with --link and --from read it, so they
  // have real input and the lock is what stops them.
  ASSERT_EQ(RunCli(firstRun).exitCode, 0);
  // One line for each image: the picture's path, a space, the path of its camera.
  test::WriteText(dir.File("seq.txt"), Sample("image1.png") + " " + Sample("P1.P") + "\n" + Sample("image2.png") + " " +
                                           Sample("P2.P") + "\n" + Sample("image3.png") + " " + Sample("P3.P") + "\n");

  const std::string out = dir.File("busy");
  std::filesystem::create_directories(out);
  // Lives to the end of the test, so the folder is held during every call below. The folder is
  // created first so that there is one to lock.
  const FolderLock other(out);
  ASSERT_TRUE(other.Locked()) << other.Error();

  run.insert(run.end(), {"--out", out});
  const std::vector<std::vector<std::string>> calls = {
      run,
      {"tracks", "--list", dir.File("seq.txt"), "--out", out},
      {"tracks", "--link", dir.File("run"), "--list", dir.File("seq.txt"), "--out", out},
      {"export", "--format", "colmap", "--from", dir.File("run"), "--out", out, "--overwrite"},
      {"export", "--format", "ply", "--from", dir.File("run"), "--out", out},
  };
  for (const std::vector<std::string>& call : calls) {
    const test::CliResult result = RunCli(call);
    EXPECT_EQ(result.exitCode, 1) << call[0] << ": " << result.err;
    EXPECT_NE(result.err.find(out + ": another job is writing into this folder"), std::string::npos)
        << call[0] << ": " << result.err;
    size_t entries = 0;
    // The lock's own file may be there while the lock is held and is not counted; any other name
    // adds 1.
    for (const auto& entry : std::filesystem::directory_iterator(out)) entries += entry.path().filename() != FolderLock::kFileName;
    EXPECT_EQ(entries, 0u) << call[0] << " wrote into the busy folder";
  }
}

}  // namespace
}  // namespace tessaly
