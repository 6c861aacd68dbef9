// The forms of a command line every subcommand accepts or refuses, through 'transfer' (positionals,
// a flag, single- and three-value options).

#include <gtest/gtest.h>

#include "support/TestData.h"

namespace tessaly {
namespace {

const std::string kSample = std::string(TESSALY_SOURCE_DIR) + "/data/sample/";

std::vector<std::string> Transfer(std::vector<std::string> args) {
  args.insert(args.begin(), "transfer");
  return args;
}

TEST(OptionsParsing, AcceptedFormsGiveTheSameAnswer) {
  const std::string p1 = kSample + "P1.P", p2 = kSample + "P2.P", p3 = kSample + "P3.P";
  const test::CliResult plain = test::RunCli(Transfer({"--cameras", p1, p2, p3, "320", "240", "331", "236"}));
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  // Each row holds the same three cameras and four numbers as plain, so the printed answer must be
  // identical, not just close.
  const std::vector<std::vector<std::string>> same = {
      {"320", "240", "331", "236", "--cameras", p1, p2, p3},   // positionals before the options
      {"320", "--cameras", p1, p2, p3, "240", "331", "236"},   // and between them
      {"--cameras", p1, p2, p3, "--", "320", "240", "331", "236"},  // "--" ends the options
      {"--cameras=" + p1, p2, p3, "320", "240", "331", "236"},
  };
  for (const auto& args : same) {
    const test::CliResult run = test::RunCli(Transfer(args));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, plain.out) << args.front();
  }
  // After "--" the word -3 is a number although it starts with a dash. It asks about another point
  // than plain does, so the outputs are not compared.
  const test::CliResult dashed = test::RunCli(Transfer({"--cameras", p1, p2, p3, "--", "-3", "240", "331", "236"}));
  EXPECT_EQ(dashed.exitCode, 0) << dashed.err;
}

TEST(OptionsParsing, WrongCallsNameTheOptionAndExit2) {
  const std::string fm = kSample + "F.FM", tm = kSample + "T.TM", p = kSample + "P1.P";
  // Some rows fix finer rules: --tm does not take the option name --no-pvt as its value,
  // --colour=red is reported without "=red", and three numbers instead of four name the missing
  // one, Y2.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--fm", fm, "--tm", tm, "--no-pvt=yes", "1", "2", "3", "4"}, "option --no-pvt takes no value"},
      {{"--fm", fm, "--tm", tm, "--no-pvt", "--no-pvt", "1", "2", "3", "4"}, "option --no-pvt given twice"},
      {{"--fm", fm, "--tm", tm, "--fm", fm, "1", "2", "3", "4"}, "option --fm given twice"},
      {{"--fm", fm, "--tm", tm, "1", "2", "3", "4", "5"}, "unexpected argument '5'"},
      {{"--fm", fm, "--tm", "--no-pvt", "1", "2", "3", "4"}, "option --tm needs 1 value"},
      {{"--cameras", p, p, "--fm", fm, "1", "2", "3", "4"}, "option --cameras needs 3 values"},
      {{"--cameras", p, p, p, "--cameras", p, p, p, "1", "2", "3", "4"}, "option --cameras given twice"},
      {{"--colour=red", "1", "2", "3", "4"}, "unknown option --colour"},
      {{"-x", "1", "2", "3", "4"}, "unknown option -x"},
      {{"--fm", fm, "--tm", tm, "1", "2", "3"}, "missing argument Y2"},
  };
  for (const auto& c : cases) {
    const test::CliResult run = test::RunCli(Transfer(c.args));
    EXPECT_EQ(run.exitCode, 2) << c.message;
    // The prefix and the line end are part of the searched text, so the message must run to the
    // end of its line: "needs 1 values" would not pass for "needs 1 value".
    EXPECT_NE(run.err.find("tessaly-cli transfer: " + c.message + "\n"), std::string::npos) << run.err;
    // A refused call prints nothing on stdout, so a program reading the answer from there cannot
    // mistake an error text for it.
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

}  // namespace
}  // namespace tessaly
