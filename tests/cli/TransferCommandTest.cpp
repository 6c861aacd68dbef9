/*
 * Runs the transfer command through RunCli and checks its exit code, output text and error text.
 * SetUp first writes one fundamental matrix and one trifocal tensor, the tensor in two number
 * orders, and the tests pass these paths as arguments. Expected output is either a literal or
 * comes from calling Matches::TransferPoint directly, so the command and the library must agree to
 * the digit. The camera test writes projection matrices instead and derives the geometry a second
 * time to compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "files/GeometryFiles.h"
#include "matching/Matches.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::RunCli;
using test::NumberText;
using test::TempDir;
using test::WriteText;

// Cameras that differ only by shifts along x: T(0,0,0) = 10, T(1,0,1) = -10, T(1,1,0) = 20,
// T(2,0,2) = -10, T(2,2,0) = 20, element (i, j, k) at 9i + 3j + k.
std::array<float, 27> ShiftTensor() {
  // The empty braces zero the 22 elements that are not set below.
  std::array<float, 27> T{};
  T[0] = 10, T[10] = -10, T[12] = 20, T[20] = -10, T[24] = 20;
  return T;
}

// Builds the expected output line with the tensor set straight from memory, so no file reading or
// layout conversion takes part in it.
std::string Transferred(int x1, int y1, int x2, int y2) {
  Matches matches;
  matches.SetTrifocalTensor(ShiftTensor().data());
  int out[2];
  matches.TransferPoint(x1, y1, x2, y2, out);
  return std::to_string(out[0]) + " " + std::to_string(out[1]) + "\n";
}

class TransferCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // F maps (x, y, 1) to the line (0, -1, y), that is y2 = y1, so matching points share a row, as
    // (15, 7) and (25, 7) do.
    const float F[9] = {0, 0, 0, 0, 0, -1, 0, 1, 0};
    WriteText(fm, NumberText(F, 9));
    const std::array<float, 27> T = ShiftTensor();
    WriteText(storageOrder, NumberText(T.data(), 27));
    // The "PVT" layout: the n-th number of the file is element (n / 9, n % 3, n / 3 % 3).
    std::array<float, 27> pvt{};
    // Swaps the last two indices: n = 12 reads slot 9 + 0 + 1 = 10 and n = 10 reads slot 12, so
    // -10 and 20 change places. Reading a file in the wrong layout therefore gives a different
    // tensor.
    for (int n = 0; n < 27; ++n) pvt[n] = T[9 * (n / 9) + 3 * (n % 3) + n / 3 % 3];
    WriteText(pvtOrder, NumberText(pvt.data(), 27));
  }

  // Must stay declared before the paths: members are initialised in declaration order, and the
  // path initialisers call dir.File.
  TempDir dir;
  const std::string fm = dir.File("f.FM"), storageOrder = dir.File("storage.TM"), pvtOrder = dir.File("pvt.TM");
};

TEST_F(TransferCommand, PrintsTheTruncatedSinglePrecisionTransfer) {
  // The second case is (10, 20) in exact arithmetic but also lands just below, so 9 is expected
  // where rounding to nearest would print 10.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // In exact arithmetic (5, 7): M(0, 0) = 0.01 rounded to single precision puts u0 just below 5.
      {{"--tm", storageOrder, "--no-pvt", "15", "7", "25", "7"}, "4 7\n"},
      {{"--tm", storageOrder, "--no-pvt", "20", "20", "30", "20"}, "9 20\n"},
      {{"--tm", pvtOrder, "15", "7", "25", "7"}, "4 7\n"},
      {{"--tm", pvtOrder, "-5", "3", "5", "3"}, Transferred(-5, 3, 5, 3)},  // negative numbers are values
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"transfer", "--fm", fm};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CliResult run = RunCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST_F(TransferCommand, CamerasGiveTheDerivedGeometrysTransfer) {
  // The scene point (0.5, 0.3, 5) projects to (50 / 5, 30 / 5) = (10, 6) in image 1 and to (150 /
  // 5, 30 / 5) = (30, 6) in image 2, the coordinates given to the command.
  WriteText(dir.File("1.P"), "100 0 0 0\n0 100 0 0\n0 0 1 0\n");
  WriteText(dir.File("2.P"), "100 0 0 100\n0 100 0 0\n0 0 1 0\n");
  WriteText(dir.File("3.P"), "100 0 0 0\n0 100 0 100\n0 0 1 0\n");
  const test::CliResult run =
      RunCli({"transfer", "--cameras", dir.File("1.P"), dir.File("2.P"), dir.File("3.P"), "10", "6", "30", "6"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  const FileResult<Geometry> derived = DeriveGeometry(ReadProjectionMatrixFile(dir.File("1.P")).value,
                                                      ReadProjectionMatrixFile(dir.File("2.P")).value,
                                                      ReadProjectionMatrixFile(dir.File("3.P")).value);
  ASSERT_TRUE(derived.Ok()) << derived.error;
  Matches matches;
  matches.SetFundamentalMatrix(derived.value.F.data());
  matches.SetTrifocalTensor(derived.value.T.data());
  int out[2];
  matches.TransferPoint(10, 6, 30, 6, out);
  // Truncation can lower a value just under a whole number by one, hence the tolerance; the text
  // comparison below allows none.
  EXPECT_NEAR(out[0], 10, 1);  // the scene point (0.5, 0.3, 5) projects to (10, 26) in image 3
  EXPECT_NEAR(out[1], 26, 1);
  EXPECT_EQ(run.out, std::to_string(out[0]) + " " + std::to_string(out[1]) + "\n");
}

// Code 2 is for missing, surplus or malformed arguments, code 1 for a file whose content or
// absence stops the transfer. Each message is a fragment looked for in the error text.
TEST_F(TransferCommand, WrongCallsExitWith2AndBadFilesWith1) {
  WriteText(dir.File("short.TM"), "1 2 3 4 5\n");
  const std::array<float, 27> zero{};
  WriteText(dir.File("zero.TM"), NumberText(zero.data(), 27));
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"--fm", fm, "--tm", storageOrder, "1", "2", "3"}, 2, "Y2"},
      {{"--fm", fm, "--tm", storageOrder, "1", "2", "3", "4", "5"}, 2, "'5'"},
      {{"--fm", fm, "--tm", storageOrder, "1", "2.5", "3", "4"}, 2, "Y1"},
      {{"1", "2", "3", "4"}, 2, "geometry"},
      {{"--fm", fm, "1", "2", "3", "4"}, 2, "--tm"},
      {{"--fm", fm, "--tm", dir.File("short.TM"), "1", "2", "3", "4"}, 1, dir.File("short.TM")},
      {{"--fm", dir.File("none.FM"), "--tm", storageOrder, "1", "2", "3", "4"}, 1, dir.File("none.FM")},
      // Every transfer through it would print -2147483648 -2147483648.
      {{"--fm", fm, "--tm", dir.File("zero.TM"), "1", "2", "3", "4"}, 1,
       dir.File("zero.TM") + ": the trifocal tensor is all zeros, so it transfers no point"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"transfer"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CliResult run = RunCli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // A file error must be exactly one line; the length of the other errors is left open.
    if (c.exitCode == 1) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
}

}  // namespace
}  // namespace tessaly
