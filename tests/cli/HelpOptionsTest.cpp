// The option lists of every command's --help, as they stood when the options were parsed by hand,
// before the parsing moved onto CLI11. Each recorded entry (option, values, help text and default)
// must still be listed, in the same order; options added since may stand between them.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestData.h"

namespace tessaly {
namespace {

// Command -> its entries: the line "  --name VALUE..." (or a positional) and the help line below it.
const std::map<std::string, std::vector<std::string>> kRecordedEntries = {
    {"detect", {
        R"(  --image1 FILE
      image 1)",
        R"(  --image2 FILE
      image 2)",
        R"(  --out1 FILE
      feature point file written for image 1)",
        R"(  --out2 FILE
      feature point file written for image 2)",
        R"(  --method METHOD
      harris, epipolar or both (default harris))",
        R"(  --harris-threshold1 V
      minimum-eigenvalue threshold in image 1 (default 2))",
        R"(  --harris-threshold2 V
      minimum-eigenvalue threshold in image 2 (default 2))",
        R"(  --window-radius V
      correlation window radius; also the border the points keep from the edges (default 4))",
        R"(  --eg-detect-threshold V
      epipolar-gradient detection threshold (default 60))",
        R"(  --line-skip V
      epipolar-gradient detection on every L-th line of image 1 (1 .. 1000) (default 5))",
        R"(  --column-skip V
      epipolar-gradient detection on every C-th column of image 1 (1 .. 1000) (default 1))",
        R"(  --derivative-scale V
      scale of the derivative filters (the epipolar-gradient matcher's kernels take its whole part) (default 2))",
        R"(  --filter-diameter V
      diameter of the derivative filters (1 .. 1000) (default 9))",
        R"(  --fm F.FM
      fundamental matrix file (nine numbers, row by row))",
        R"(  --tm T.TM
      trifocal tensor file (twenty-seven numbers))",
        R"(  --no-pvt
      read the tensor file in storage order (the dialog's "PVT Tensor" unchecked))",
        R"(  --cameras P P P
      three projection matrix files, from which F and T are derived)",
        R"(  --help
      show this help)",
    }},
    {"eval", {
        R"(  --matches FILE
      match file (x1 y1 x2 y2 x3 y3 per line))",
        R"(  --cameras P P P
      projection matrices of the three views)",
        R"(  --truth DIR
      folder with the truth.png of a synthetic scene)",
        R"(  --tolerance PX
      largest distance in pixels that counts as correct (default 2))",
        R"(  --json
      print the result as JSON)",
        R"(  --help
      show this help)",
    }},
    {"filter", {
        R"(  --matches FILE
      match file read)",
        R"(  --out FILE
      match file written (may be the file read))",
        R"(  --neighbors-considered K
      nearest neighbours examined per match (default 3))",
        R"(  --consistent-neighbors C
      consistent neighbours a match needs (default 2))",
        R"(  --disp-grad-threshold G
      largest disparity gradient that is consistent (default 1))",
        R"(  --help
      show this help)",
    }},
    {"geometry", {
        R"(  --cameras P P P
      projection matrix files of cameras 1, 2 and 3)",
        R"(  --fm OUT.FM
      fundamental matrix file written)",
        R"(  --tm OUT.TM
      trifocal tensor file written)",
        R"(  --help
      show this help)",
    }},
    {"match", {
        R"(  --image1 FILE
      image 1)",
        R"(  --image2 FILE
      image 2)",
        R"(  --image3 FILE
      image 3)",
        R"(  --corners1 FILE
      feature points of image 1)",
        R"(  --corners2 FILE
      feature points of image 2)",
        R"(  --fm F.FM
      fundamental matrix file (nine numbers, row by row))",
        R"(  --tm T.TM
      trifocal tensor file (twenty-seven numbers))",
        R"(  --no-pvt
      read the tensor file in storage order (the dialog's "PVT Tensor" unchecked))",
        R"(  --cameras P P P
      three projection matrix files, from which F and T are derived)",
        R"(  --method METHOD
      correlation or epipolar (default correlation))",
        R"(  --out FILE
      match file written)",
        R"(  --window-radius V
      correlation window radius; also the border the points keep from the edges (default 4))",
        R"(  --derivative-scale V
      scale of the derivative filters (the epipolar-gradient matcher's kernels take its whole part) (default 2))",
        R"(  --filter-diameter V
      diameter of the derivative filters (1 .. 1000) (default 9))",
        R"(  --correlation-threshold V
      correlation matching: a score must be above this (default 0.5))",
        R"(  --epipolar-distance2 V
      largest squared distance of an image-2 point from the epipolar line (default 1))",
        R"(  --search-radius3 V
      correlation matching: half side of the square searched in image 3 (default 2))",
        R"(  --eg-match-threshold V
      epipolar-gradient matching: the best cost must be below this (default 40))",
        R"(  --weight-ratio V
      epipolar-gradient matching: weight of the edge direction difference, per radian (default 90))",
        R"(  --min-gradient3 V
      epipolar-gradient matching: lowest gradient magnitude in image 3 (default 50))",
        R"(  --help
      show this help)",
    }},
    {"run", {
        R"(  --image1 FILE
      image 1)",
        R"(  --image2 FILE
      image 2)",
        R"(  --image3 FILE
      image 3)",
        R"(  --fm F.FM
      fundamental matrix file (nine numbers, row by row))",
        R"(  --tm T.TM
      trifocal tensor file (twenty-seven numbers))",
        R"(  --no-pvt
      read the tensor file in storage order (the dialog's "PVT Tensor" unchecked))",
        R"(  --cameras P P P
      three projection matrix files, from which F and T are derived)",
        R"(  --detector NAME
      harris (minimum eigenvalue), epipolar (epipolar gradient) or both (default harris))",
        R"(  --corners1 FILE
      read the points of image 1 instead of detecting them)",
        R"(  --corners2 FILE
      read the points of image 2 instead of detecting them)",
        R"(  --matcher NAME
      correlation or epipolar (epipolar-gradient) (default correlation))",
        R"(  --filter
      apply the disparity-gradient filter (the default))",
        R"(  --no-filter
      keep the matches as the matcher found them)",
        R"(  --out DIR
      folder for the results (created if missing))",
        R"(  --harris-threshold1 V
      minimum-eigenvalue threshold in image 1 (default 2))",
        R"(  --harris-threshold2 V
      minimum-eigenvalue threshold in image 2 (default 2))",
        R"(  --window-radius V
      correlation window radius; also the border the points keep from the edges (default 4))",
        R"(  --eg-detect-threshold V
      epipolar-gradient detection threshold (default 60))",
        R"(  --line-skip V
      epipolar-gradient detection on every L-th line of image 1 (1 .. 1000) (default 5))",
        R"(  --column-skip V
      epipolar-gradient detection on every C-th column of image 1 (1 .. 1000) (default 1))",
        R"(  --derivative-scale V
      scale of the derivative filters (the epipolar-gradient matcher's kernels take its whole part) (default 2))",
        R"(  --filter-diameter V
      diameter of the derivative filters (1 .. 1000) (default 9))",
        R"(  --correlation-threshold V
      correlation matching: a score must be above this (default 0.5))",
        R"(  --epipolar-distance2 V
      largest squared distance of an image-2 point from the epipolar line (default 1))",
        R"(  --search-radius3 V
      correlation matching: half side of the square searched in image 3 (default 2))",
        R"(  --eg-match-threshold V
      epipolar-gradient matching: the best cost must be below this (default 40))",
        R"(  --weight-ratio V
      epipolar-gradient matching: weight of the edge direction difference, per radian (default 90))",
        R"(  --min-gradient3 V
      epipolar-gradient matching: lowest gradient magnitude in image 3 (default 50))",
        R"(  --neighbors-considered V
      disparity-gradient filter: nearest matches examined per match (default 3))",
        R"(  --consistent-neighbors V
      disparity-gradient filter: consistent neighbours a match needs (default 2))",
        R"(  --disp-grad-threshold V
      disparity-gradient filter: largest disparity gradient that is consistent (default 1))",
        R"(  --help
      show this help)",
    }},
    {"synth", {
        R"(  --out DIR
      folder to write into (created if missing))",
        R"(  --width W
      image width, 16 to 2000 (default 640))",
        R"(  --height H
      image height, 16 to 2000 (default 480))",
        R"(  --seed S
      scene layout and texture, 0 to 2147483647 (default 1))",
        R"(  --help
      show this help)",
    }},
    {"transfer", {
        R"(  X1
      column in image 1)",
        R"(  Y1
      row in image 1)",
        R"(  X2
      column in image 2)",
        R"(  Y2
      row in image 2)",
        R"(  --fm F.FM
      fundamental matrix file (nine numbers, row by row))",
        R"(  --tm T.TM
      trifocal tensor file (twenty-seven numbers))",
        R"(  --no-pvt
      read the tensor file in storage order (the dialog's "PVT Tensor" unchecked))",
        R"(  --cameras P P P
      three projection matrix files, from which F and T are derived)",
        R"(  --help
      show this help)",
    }},
};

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

TEST(HelpOptions, EveryCommandListsItsRecordedOptionsInOrder) {
  for (const auto& [command, recorded] : kRecordedEntries) {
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
