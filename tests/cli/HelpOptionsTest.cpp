// The commands' --help: every parameter of the parameter table that a command takes is listed with the
// table's help and default, in the table's order; every command ends with --help and answers -h and
// 'help COMMAND' alike.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/ParameterTable.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

// The commands that take the pipeline's parameters, and which of them.
const std::map<std::string, unsigned> kParameterCommands = {
    {"detect", kDetectionParameters}, {"match", kMatchingParameters}, {"filter", kFilterParameters},
    {"run", kPipelineParameters},     {"tracks", kPipelineParameters},
};

// The entries the parameter table gives a command: "  --name V" and its help with the default.
std::vector<std::string> TableEntries(unsigned groups) {
  std::vector<std::string> entries;
  for (const ParameterEntry& entry : ParameterTable()) {
    if (!(entry.groups & groups)) continue;
    entries.push_back(std::string("  --") + entry.option + " V\n      " + entry.help + " (default " + entry.defaultText + ")");
  }
  return entries;
}

const std::vector<std::string> kRecordedCommands = {
    R"(  detect    detect feature points in images 1 and 2)",
    R"(  eval      measure the accuracy of matches against cameras or ground truth)",
    R"(  filter    remove matches that break the disparity-gradient constraint)",
    R"(  geometry  derive F and T from three camera matrices)",
    R"(  match     match the feature points of images 1 and 2 into three views)",
    R"(  run       the whole pipeline on one image triplet, with pictures and a report)",
    R"(  synth     render a synthetic three-view scene with cameras and ground truth)",
    R"(  transfer  transfer a point pair of images 1 and 2 into image 3)",
};

// The entries of a help text: each line indented by two that is followed by a line indented by six.
std::vector<std::string> Entries(const std::string& help) {
  std::vector<std::string> lines, entries;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("  ", 0) == 0 && lines[i].size() > 2 && lines[i][2] != ' ' &&
        lines[i + 1].rfind("      ", 0) == 0) {
      entries.push_back(lines[i] + "\n" + lines[i + 1]);
    }
  }
  return entries;
}

// Empty when `recorded` is an ordered subsequence of `now`, else the first entry not found in order.
std::string FirstMissing(const std::vector<std::string>& recorded, const std::vector<std::string>& now) {
  size_t at = 0;
  for (const std::string& entry : recorded) {
    while (at < now.size() && now[at] != entry) ++at;
    if (at == now.size()) return entry;
    ++at;
  }
  return "";
}

TEST(HelpOptions, EveryCommandListsItsParametersAsTheTableHasThem) {
  for (const auto& [command, groups] : kParameterCommands) {
    const std::vector<std::string> recorded = TableEntries(groups);
    const test::CliResult help = test::RunCli({command, "--help"});
    ASSERT_EQ(help.exitCode, 0) << command << ": " << help.err;
    EXPECT_TRUE(help.err.empty()) << help.err;
    const std::vector<std::string> now = Entries(help.out);
    EXPECT_EQ(FirstMissing(recorded, now), "") << command << " --help:\n" << help.out;
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now.back(), "  --help\n      show this help") << command;
    EXPECT_EQ(test::RunCli({command, "-h"}).out, help.out) << command;
    EXPECT_EQ(test::RunCli({"help", command}).out, help.out) << command;
  }
  const test::CliResult unknown = test::RunCli({"help", "nonsense"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown command 'nonsense'"), std::string::npos) << unknown.err;
}

TEST(HelpOptions, OverviewListsEveryRecordedCommand) {
  const test::CliResult help = test::RunCli({"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  std::vector<std::string> now;
  std::istringstream in(help.out);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ') now.push_back(line);
  }
  EXPECT_EQ(FirstMissing(kRecordedCommands, now), "") << help.out;
  // A name longer than the column still keeps two blanks before its summary.
  for (const std::string& line : now) {
    EXPECT_EQ(line.compare(line.find(' ', 2), 2, "  "), 0) << line;
  }
}

TEST(HelpOptions, HelpAfterOtherOptionsStillPrintsTheHelp) {
  const test::CliResult help = test::RunCli({"eval", "--json", "--tolerance", "3", "--help"});
  EXPECT_EQ(help.exitCode, 0) << help.err;
  EXPECT_EQ(help.out, test::RunCli({"eval", "--help"}).out);
}

}  // namespace
}  // namespace tessaly
