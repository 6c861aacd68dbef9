/*
 * Checks reading and writing of the files that hold fundamental matrices, trifocal tensors and
 * projection matrices. Fixed texts pin the number syntax, precision and element order, and random
 * values then go through writer and reader and must come back equal. The tensor functions take a
 * flag that selects the element order in the file, and writer and reader must be given the same
 * one. The last test makes a write fail in a child process to show that the old file survives.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "files/GeometryFiles.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

using test::TempDir;
using test::WriteText;

// Puts the separator after the last number too, so a file built with line breaks ends in one.
std::string Numbers(int first, int last, const std::string& separator) {
  std::string text;
  for (int n = first; n <= last; ++n) text += std::to_string(n) + separator;
  return text;
}

TEST(TrifocalTensorFile, PvtCheckedReadsEachSliceColumnByColumn) {
  TempDir dir;
  WriteText(dir.File("t.TM"), Numbers(1, 27, "\n"));
  const FileResult<TrifocalTensor> checked = ReadTrifocalTensorFile(dir.File("t.TM"), true);
  const FileResult<TrifocalTensor> unchecked = ReadTrifocalTensorFile(dir.File("t.TM"), false);
  ASSERT_TRUE(checked.Ok()) << checked.error;
  ASSERT_TRUE(unchecked.Ok()) << unchecked.error;
  // Index of slice i, row j, column k in the flat array of 27 floats.
  auto at = [](const TrifocalTensor& T, int i, int j, int k) { return T[9 * i + 3 * j + k]; };
  EXPECT_EQ(at(checked.value, 0, 0, 1), 4.0f);
  EXPECT_EQ(at(checked.value, 0, 1, 0), 2.0f);
  EXPECT_EQ(at(unchecked.value, 0, 0, 1), 2.0f);
  EXPECT_EQ(at(unchecked.value, 0, 1, 0), 4.0f);
  // The first element of a slice is in the same place in both orders, since only j and k trade
  // places and the slices stay in sequence.
  EXPECT_EQ(at(checked.value, 1, 0, 0), 10.0f);
  EXPECT_EQ(at(unchecked.value, 1, 0, 0), 10.0f);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        // The file holds 1 to 27, so a value tells its position. Unchecked reading stores them in
        // file order; checked reading swaps j and k, which puts the 2 at (0, 1, 0) and not at (0,
        // 0, 1).
        EXPECT_EQ(at(checked.value, i, j, k), at(unchecked.value, i, k, j));
        EXPECT_EQ(at(unchecked.value, i, j, k), float(9 * i + 3 * j + k + 1));
      }
    }
  }
}

TEST(FundamentalMatrixFile, LineBreaksCarryNoMeaningAndExtraNumbersAreIgnored) {
  TempDir dir;
  WriteText(dir.File("one.FM"), "1 2 3 4 5 6 7 8 9");
  WriteText(dir.File("three.FM"), "1 2 3\n4 5 6\n7 8 9\n");
  // Mixes tabs, CRLF, a plus sign, a bare trailing point and an exponent (.5e1 is 5). The word
  // after the tenth number does no harm, because nothing after the ninth counts.
  WriteText(dir.File("mixed.FM"), "\t 1.0e0\r\n+2 3.\n\n 4 .5e1 6 7 8 9 10 eleven");
  const FileResult<FundamentalMatrix> one = ReadFundamentalMatrixFile(dir.File("one.FM"));
  ASSERT_TRUE(one.Ok()) << one.error;
  EXPECT_EQ(one.value, (FundamentalMatrix{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(ReadFundamentalMatrixFile(dir.File("three.FM")).value, one.value);
  const FileResult<FundamentalMatrix> mixed = ReadFundamentalMatrixFile(dir.File("mixed.FM"));
  ASSERT_TRUE(mixed.Ok()) << mixed.error;
  EXPECT_EQ(mixed.value, one.value);
}

TEST(FundamentalMatrixFile, RoundsLongNumbersToTheNearestFloat) {
  TempDir dir;
  WriteText(dir.File("f.FM"), "0.1 3.14159265358979323846 -1e-3 16777217 1e-50 0 0 0 0");
  const FileResult<FundamentalMatrix> F = ReadFundamentalMatrixFile(dir.File("f.FM"));
  ASSERT_TRUE(F.Ok()) << F.error;
  EXPECT_EQ(F.value[0], 0.1f);
  EXPECT_EQ(F.value[1], static_cast<float>(3.14159265358979323846));
  EXPECT_EQ(F.value[2], -1e-3f);
  EXPECT_EQ(F.value[3], 16777216.0f);  // 2^24 + 1 is a tie; it rounds to even
  EXPECT_EQ(F.value[4], 0.0f);         // below the smallest float
}

TEST(ProjectionMatrixFile, KeepsDoublePrecision) {
  TempDir dir;
  // 1e39 is beyond the float range and 0.1 as a float differs from the double 0.1, so a detour
  // through float would show. The thirteenth number is ignored.
  WriteText(dir.File("c.P"), "0.1 1e39 3 4\n5 6 7 8\n9 10 11 -1.2345678901234567 13");
  const FileResult<ProjectionMatrix> P = ReadProjectionMatrixFile(dir.File("c.P"));
  ASSERT_TRUE(P.Ok()) << P.error;
  EXPECT_EQ(P.value[0], 0.1);
  EXPECT_EQ(P.value[1], 1e39);
  EXPECT_EQ(P.value[11], -1.2345678901234567);
}

TEST(GeometryFileWriters, WriteWhatTheReadersReadBackExactly) {
  TempDir dir;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 38);
  FundamentalMatrix F;
  TrifocalTensor T;
  // The exponents spread the values from below 2^-40 to nearly 2^38, so a fixed number of decimals
  // would lose the small ones.
  for (float& v : F) v = static_cast<float>(std::ldexp(mantissa(random), exponent(random)));
  for (float& v : T) v = static_cast<float>(std::ldexp(mantissa(random), exponent(random)));
  F[0] = 0.1f;
  F[1] = -0.0f;
  F[2] = 3.4028235e38f;
  T[0] = 1.4e-45f;  // the smallest subnormal
  std::string error;
  ASSERT_TRUE(WriteFundamentalMatrixFile(dir.File("f.FM"), F, &error)) << error;
  ASSERT_TRUE(WriteTrifocalTensorFile(dir.File("t.TM"), T, &error)) << error;  // for the default reading
  ASSERT_TRUE(WriteTrifocalTensorFile(dir.File("storage.TM"), T, &error, false)) << error;
  const FileResult<FundamentalMatrix> F2 = ReadFundamentalMatrixFile(dir.File("f.FM"));
  const FileResult<TrifocalTensor> T2 = ReadTrifocalTensorFile(dir.File("t.TM"), true);
  const FileResult<TrifocalTensor> T3 = ReadTrifocalTensorFile(dir.File("storage.TM"), false);
  ASSERT_TRUE(F2.Ok()) << F2.error;
  ASSERT_TRUE(T2.Ok()) << T2.error;
  ASSERT_TRUE(T3.Ok()) << T3.error;
  EXPECT_EQ(F2.value, F);
  EXPECT_EQ(T2.value, T);
  EXPECT_EQ(T3.value, T);
  // Both files read back as T, so their texts must differ to prove that the flag changes the order
  // written, and is not ignored on both sides.
  EXPECT_NE(test::ReadText(dir.File("t.TM")), test::ReadText(dir.File("storage.TM")));
  // The float nearest 0.1 is written in short form, not as 0.100000001, and still reads back
  // exactly.
  EXPECT_EQ(test::ReadText(dir.File("f.FM")).substr(0, 4), "0.1 ");
}

TEST(GeometryFileWriters, AFailedWriteLeavesTheOldFileAndSaysSo) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFundamentalMatrixFile(dir.File("missing/f.FM"), FundamentalMatrix{}, &error));
  EXPECT_NE(error.find(dir.File("missing/f.FM")), std::string::npos) << error;

  // A write that fails half-way (the file-size limit of a child process): the old contents stay.
  const std::string target = dir.File("T.TM");
  test::WriteText(target, "old");
  // The size limit is set in a child because it applies to the whole process and would hit later
  // writes of the test program.
  const pid_t child = fork();
  if (child == 0) {
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write return the error
    // "File too large", which the message must contain.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ten bytes are too few for 27 numbers and their separators, so the write cannot complete.
    const rlimit limit{10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string childError;
    const bool written = WriteTrifocalTensorFile(target, TrifocalTensor{}, &childError);
    // The exit status carries the verdict to the parent. _exit skips exit handlers and the
    // inherited output buffers, so the child does not print the parent's output again.
    _exit(!written && childError.find(target + ": cannot write the file (File too large)") == 0 ? 0 : 1);
  }
  // Stays -1 if fork or waitpid fails, which does not count as a normal exit, so the test fails
  // then too.
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::ReadText(target), "old");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++entries;
  // Only T.TM may remain: no temporary file from the failed write, and no folder made for the
  // missing path.
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace tessaly
