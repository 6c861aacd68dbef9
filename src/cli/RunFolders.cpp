#include "cli/RunFolders.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "pipeline/RunFolder.h"

namespace tessaly::cli {

namespace {

// A report edited by hand or cut short: each value is taken where it is sound (a count that fits, a
// section that is an object, a finite number), else left out.
std::optional<int> KnownCount(const nlohmann::json& counts, const char* name) {
  // The parser keeps a number without a minus sign as unsigned: a count is one that fits an int.
  const auto it = counts.find(name);
  if (it == counts.end() || !it->is_number_unsigned()) return std::nullopt;
  const auto value = it->get<std::uint64_t>();
  if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
  return static_cast<int>(value);
}

int Count(const nlohmann::json& counts, const char* name) { return KnownCount(counts, name).value_or(0); }

nlohmann::json Section(const nlohmann::json& report, const char* name) {
  const auto it = report.find(name);
  return it != report.end() && it->is_object() ? *it : nlohmann::json::object();
}

bool FiniteNumber(const nlohmann::json& value, double largest) {
  return value.is_number() && std::fabs(value.get<double>()) <= largest;
}

}  // namespace

FinishedRuns ReadFinishedRuns(const std::vector<std::string>& folders, const TripletLayout& layout,
                              const std::vector<SequenceView>& views, bool subpixel) {
  const int triplets = layout.TripletCount();
  if (static_cast<int>(folders.size()) != triplets) {
    throw InputError(std::to_string(folders.size()) + " run folders for " + std::to_string(triplets) +
                     " triplets of the list (" + std::to_string(layout.viewCount) + " views" +
                     (layout.closed ? ", closed" : "") + "); give one folder per triplet, in order");
  }
  FinishedRuns runs;
  for (int t = 0; t < triplets; ++t) {
    const std::string& folder = folders[static_cast<size_t>(t)];
    const nlohmann::json report = ReadRunReport(folder);
    const std::array<int, 3> tripletViews = layout.Views(t);

    // A folder given out of order would link the wrong views without any other sign.
    const auto inputs = report.find("inputs");
    for (int k = 0; k < 3; ++k) {
      const std::string key = "image" + std::to_string(k + 1);
      if (inputs == report.end() || !inputs->contains(key) || !(*inputs)[key].is_string()) continue;
      const std::string ran = std::filesystem::path((*inputs)[key].get<std::string>()).filename().string();
      const std::string& listed = views[static_cast<size_t>(tripletViews[static_cast<size_t>(k)])].image;
      // The report holds the name as JSON text can (RecordedText): compared in that form.
      if (RecordedText(ran) != RecordedText(std::filesystem::path(listed).filename().string())) {
        throw InputError(folder + ": its image " + std::to_string(k + 1) + " is " + ran + ", but triplet " +
                         std::to_string(t) + " has " + listed + " there; give the folders in triplet order");
      }
    }

    runs.matches.push_back(ReadRunMatches(folder));
    if (subpixel) runs.refined.push_back(ReadRunRefinedMatches(folder, runs.matches.back().size()));

    TripletRecord record;
    record.triplet = t;
    record.views = tripletViews;
    const nlohmann::json counts = Section(report, "counts");
    // A report without them leaves them unknown: no warning of too few points is made of nothing.
    record.points1 = KnownCount(counts, "points1");
    record.points2 = KnownCount(counts, "points2");
    // What is linked is the match file, whatever the report counted (a file thinned by hand, a report cut).
    const int matchesRead = static_cast<int>(runs.matches.back().size());
    const auto after = counts.find("matches_after_filter");
    if (after != counts.end() && !after->is_null()) {  // the run filtered its matches
      record.matchesBeforeFilter = Count(counts, "matches_before_filter");
      record.matchesAfterFilter = matchesRead;
    } else {
      record.matchesBeforeFilter = matchesRead;
    }
    // The thresholds a corner count chose ('run' records the thresholds in force beside the count).
    const nlohmann::json parameters = Section(report, "parameters");
    for (int k = 0; k < 2; ++k) {
      const std::string number = std::to_string(k + 1);
      const auto threshold = parameters.find("harris-threshold" + number);
      if ((parameters.contains("corners-per-megapixel") || parameters.contains("max-corners" + number)) &&
          threshold != parameters.end() && FiniteNumber(*threshold, std::numeric_limits<float>::max())) {
        record.thresholdsByCount[static_cast<size_t>(k)] = threshold->get<float>();
      }
    }
    const nlohmann::json times = Section(report, "times_ms");
    for (const auto& [stage, value] : times.items()) {
      if (!FiniteNumber(value, std::numeric_limits<double>::max())) continue;
      if (stage == "total") {
        record.totalMilliseconds = value.get<double>();
      } else {
        record.stageMilliseconds.emplace_back(stage, value.get<double>());
      }
    }
    runs.records.push_back(std::move(record));
  }
  return runs;
}

}  // namespace tessaly::cli
