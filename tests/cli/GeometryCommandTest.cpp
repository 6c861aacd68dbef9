/*
 * Checks the geometry command from camera files to the F and T files it writes. Three simple
 * cameras go through the command, and the files read back have to equal what DeriveGeometry
 * returns for the same cameras, with both ways of writing the tensor. A second test gives broken
 * cameras, paths and calls, and checks the message, the exit code and that an existing F file
 * survives.
 */
#include <gtest/gtest.h>

#include "files/GeometryFiles.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;
using test::WriteText;

// P1 = [I | 0], P2 = [I | (1, 0, 0)], P3 = [I | (0, 1, 0)], written with assorted white space.
void WriteCameras(const TempDir& dir) {
  // The three layouts are a line per row, all on one line, and a tab with CR LF and no final line
  // end: the reader may rely on nothing but white space between numbers.
  WriteText(dir.File("1.P"), "1 0 0 0\n0 1 0 0\n0 0 1 0\n");
  WriteText(dir.File("2.P"), "1 0 0 1 0 1 0 0 0 0 1 0");
  WriteText(dir.File("3.P"), "1\t0 0 0\r\n0 1 0 1\n0 0 1 0");
}

// The tensor comes back unchanged through the default reading, and through --no-pvt when written
// with --no-pvt.
TEST(GeometryCommand, WritesTheDerivedGeometryInTheOrderItIsReadBack) {
  TempDir dir;
  WriteCameras(dir);
  const FileResult<Geometry> derived = DeriveGeometry(ReadProjectionMatrixFile(dir.File("1.P")).value,
                                                      ReadProjectionMatrixFile(dir.File("2.P")).value,
                                                      ReadProjectionMatrixFile(dir.File("3.P")).value);
  ASSERT_TRUE(derived.Ok());
  for (const bool pvtTensor : {true, false}) {
    std::vector<std::string> args{"geometry", "--cameras", dir.File("1.P"), dir.File("2.P"), dir.File("3.P"),
                                  "--fm",     dir.File("out.FM"), "--tm", dir.File("out.TM")};
    // The writing flag and the pvtTensor argument of the reader below have to change together, as
    // both describe the layout of the same file.
    if (!pvtTensor) args.push_back("--no-pvt");
    const test::CliResult run = RunCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const FileResult<FundamentalMatrix> F = ReadFundamentalMatrixFile(dir.File("out.FM"));
    const FileResult<TrifocalTensor> T = ReadTrifocalTensorFile(dir.File("out.TM"), pvtTensor);
    ASSERT_TRUE(F.Ok() && T.Ok()) << F.error << T.error;
    EXPECT_EQ(F.value, derived.value.F);
    EXPECT_EQ(T.value, derived.value.T) << pvtTensor;
    // A number known beforehand fixes the sign and the index order 9 * slice + 3 * row + column,
    // which a comparison with DeriveGeometry alone would not show if both were changed alike.
    EXPECT_EQ(T.value[9 * 0 + 3 * 0 + 1], -1.0f);  // slice 0, row 0: (1, -1, 0)
  }
}

TEST(GeometryCommand, ReportsBadInputWithExitCode1AndWrongCallsWith2) {
  TempDir dir;
  WriteCameras(dir);
  WriteText(dir.File("short.P"), "1 0 0 0\n0 1 0 0\n");
  // The last row is all zeros, so the left 3x3 part has determinant 0.
  WriteText(dir.File("flat.P"), "1 0 0 0 0 1 0 0 0 0 0 0");
  WriteText(dir.File("keep.FM"), "old");
  const std::string p1 = dir.File("1.P"), p2 = dir.File("2.P"), p3 = dir.File("3.P");
  const std::string fm = dir.File("keep.FM"), tm = dir.File("out.TM");
  // Five of the six cases name keep.FM as their F file. The one with the missing tensor folder
  // names new.FM, so the check after the loop says nothing about it.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"--cameras", p1, dir.File("short.P"), p3, "--fm", fm, "--tm", tm}, 1,
       dir.File("short.P") + ": holds 8 numbers, 12 needed"},
      {{"--cameras", p1, p2, dir.File("nothing.P"), "--fm", fm, "--tm", tm}, 1,
       dir.File("nothing.P") + ": cannot open the file"},
      {{"--cameras", dir.File("flat.P"), p2, p3, "--fm", fm, "--tm", tm}, 1, "singular"},
      {{"--cameras", p1, p2, p3, "--fm", dir.File("new.FM"), "--tm", dir.File("no/such/folder/t.TM")}, 1,
       dir.File("no/such/folder/t.TM")},
      {{"--cameras", p1, p2, p3, "--fm", fm}, 2, "--tm"},
      {{"--cameras", p1, p2, "--fm", fm, "--tm", tm}, 2, "--cameras"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"geometry"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CliResult run = RunCli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // No failure replaced the old F file.
  EXPECT_EQ(test::ReadText(fm).substr(0, 3), "old");
}

}  // namespace
}  // namespace tessaly
