// report.json as a JSON document: the fields in their order, and the provenance that traces a result
// to the tool and to the exact bytes of its inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include <nlohmann/json.hpp>

#include "files/Sha256.h"
#include "support/TestData.h"

namespace tessaly {
namespace {

TEST(ReportProvenance, RecordsVersionCommandLineAndEveryInputFile) {
  test::TempDir dir;
  const std::string scene = dir.File("scene"), out = dir.File("out");
  ASSERT_EQ(test::RunCli({"synth", "--out", scene, "--width", "160", "--height", "120"}).exitCode, 0);
  // Kept in a variable because the report must repeat exactly these words in command_line.
  const std::vector<std::string> args = {"run", "--image1", scene + "/image1.png", "--image2", scene + "/image2.png",
                                         "--image3", scene + "/image3.png", "--cameras", scene + "/P1.P",
                                         scene + "/P2.P", scene + "/P3.P", "--out", out, "--no-filter"};
  const test::CliResult run = test::RunCli(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // ordered_json keeps the keys in the order of the file; the plain json type would sort them by
  // name and hide a wrong order.
  const nlohmann::ordered_json report = nlohmann::ordered_json::parse(test::ReadText(out + "/report.json"));

  std::vector<std::string> keys;
  for (const auto& item : report.items()) keys.push_back(item.key());
  const std::vector<std::string> expectedKeys = {"inputs", "detector", "matcher", "filter", "parameters",
                                                 "counts", "times_ms", "provenance"};
  // Compares the first seven keys only. The min keeps the end iterator inside keys when the report
  // has fewer, so a short report fails the comparison instead of reading past the end.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + std::min(keys.size(), size_t(7))),
            std::vector<std::string>(expectedKeys.begin(), expectedKeys.begin() + 7));
  // Searched for in the whole list, not at index 7, so that further keys such as "warnings" may
  // stand before it.
  EXPECT_NE(std::find(keys.begin(), keys.end(), "provenance"), keys.end());
  // With --no-filter the count is null, not 0: no filter ran, which differs from a filter that
  // left nothing.
  EXPECT_TRUE(report["counts"]["matches_after_filter"].is_null());
  EXPECT_TRUE(report["parameters"]["window-radius"].is_number_integer());

  const nlohmann::ordered_json& provenance = report["provenance"];
  EXPECT_TRUE(std::regex_match(provenance["version"].get<std::string>(), std::regex(R"(\d+\.\d+\.\d+)")));
  // Built from a checkout: the commit, marked when tracked files were changed; otherwise null.
  EXPECT_TRUE(provenance["commit"].is_null() ||
              std::regex_match(provenance["commit"].get<std::string>(), std::regex("[0-9a-f]{40}(-modified)?")))
      << provenance["commit"];
  // The recorded command line starts with the program's path as it was called, followed by the
  // arguments.
  std::vector<std::string> commandLine = {TESSALY_CLI};
  commandLine.insert(commandLine.end(), args.begin(), args.end());
  EXPECT_EQ(provenance["command_line"].get<std::vector<std::string>>(), commandLine);

  const nlohmann::ordered_json& files = provenance["input_files"];
  const std::vector<std::pair<std::string, std::string>> expectedFiles = {
      {"image1", "/image1.png"}, {"image2", "/image2.png"}, {"image3", "/image3.png"},
      {"camera1", "/P1.P"},      {"camera2", "/P2.P"},      {"camera3", "/P3.P"}};
  // Stops the test on a different count, since the loop uses the index of files for expectedFiles
  // too.
  ASSERT_EQ(files.size(), expectedFiles.size()) << files;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string path = scene + expectedFiles[i].second;
    std::string error;
    // The digest is taken anew from the file on disk, which nothing has written to since the run,
    // so size and hash must agree with the recorded ones.
    const std::optional<FileDigest> digest = DigestFile(path, &error);
    ASSERT_TRUE(digest) << error;
    EXPECT_EQ(files[i]["input"], expectedFiles[i].first);
    EXPECT_EQ(files[i]["path"], path);
    EXPECT_EQ(files[i]["size"], digest->size);
    EXPECT_EQ(files[i]["sha256"], digest->sha256);
  }

  // --version names the build the reports record.
  const test::CliResult version = test::RunCli({"--version"});
  EXPECT_EQ(version.exitCode, 0) << version.err;
  // An empty string stands for a null commit; the expected line then ends after the version,
  // without the part in brackets.
  const std::string commit = provenance["commit"].is_null() ? "" : provenance["commit"].get<std::string>();
  EXPECT_EQ(version.out, "tessaly-cli " + provenance["version"].get<std::string>() +
                             (commit.empty() ? "" : " (commit " + commit + ")") + "\n");
}

}  // namespace
}  // namespace tessaly
