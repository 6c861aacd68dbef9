#pragma once
// What one 'tessaly-cli run' did: its inputs, parameters, counts and the time of each stage, as the
// report.json it leaves in the output folder and as the short summary it prints.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaly::cli {

struct RunReport {
  std::vector<std::pair<std::string, std::string>> inputs;  // name and path, in the order given
  std::string detector;                                     // "harris", "epipolar", "both" or "files"
  std::string matcher;                                      // "correlation" or "epipolar"
  bool filter = true;
  std::vector<std::pair<std::string, double>> parameters;   // option name and value
  int points1 = 0;
  int points2 = 0;
  int matchesBeforeFilter = 0;
  std::optional<int> matchesAfterFilter;                    // none when the filter was off
  struct Subpixel {
    int refined = 0;
    int failed = 0;  // records that kept their integer position
    std::string scaleChoice;  // with --subpixel-scale auto: the line that says which scale and why
  };
  std::optional<Subpixel> subpixel;                         // none without --subpixel
  std::vector<std::pair<std::string, double>> stageMilliseconds;  // in the order run
  std::string outputFolder;
  std::vector<std::string> outputFiles;
  // Further top-level fields of report.json, written after the times in the order they were set.
  nlohmann::ordered_json sections = nlohmann::ordered_json::object();
};

nlohmann::ordered_json RunReportJson(const RunReport& report);
std::string FormatRunReportJson(const RunReport& report);
std::string FormatRunSummary(const RunReport& report);

}  // namespace tessaly::cli
