#pragma once
// What one 'tessaly-cli tracks' did: per-triplet counts and times, the linking, the tracks by length and
// their reprojection errors, as report.json and as the short summary printed on stdout.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/SequenceRun.h"
#include "evaluation/TrackEvaluation.h"

namespace tessaly::cli {

struct TracksReport {
  std::string listPath;               // the sequence list, as given
  std::string source;                 // "images" (triplets run here) or "runs" (finished 'run' folders)
  int views = 0;
  bool closed = false;
  bool subpixel = false;              // tracks carry refined positions
  int jobs = 0;                       // workers; 0 when linking runs
  std::optional<PipelineChoice> choice;  // known when the triplets ran here
  CornerCountRequest counts;             // with choice: Harris corners by count
  std::vector<std::string> runFolders;   // with source "runs"
  std::vector<TripletRecord> triplets;
  // Linking.
  double linkTolerance = 0;
  int matches = 0, links = 0, conflictingGroups = 0, conflictingMatches = 0;
  int linkedTracks = 0;
  // Triangulation and the error bound.
  int withoutPoint = 0;               // tracks whose point could not be triangulated (kept, no RMS)
  std::optional<double> maxTrackError;
  int aboveMaxError = 0;              // dropped by --max-track-error (tracks without a point too)
  TrackScores scores;                 // of the tracks written
  std::vector<std::pair<std::string, double>> stageMilliseconds;
  double wallSeconds = 0, cpuSeconds = 0;
  std::string outputFolder;
  std::vector<std::string> outputFiles;
  std::vector<std::string> warnings;  // results that cannot be right, each naming its triplet
  nlohmann::ordered_json provenance;  // the tool, the command line and the digests of the files read
};

// The warnings of 'run' that apply to the triplets' records (too few points, 0 matches), each led by
// "triplet T (views A B C): ".
std::vector<std::string> TripletWarningTexts(const std::vector<TripletRecord>& triplets);

// The Harris threshold of each view where a corner count chose it, as image 1 (of the triplet it opens)
// and as image 2 (of the triplet before); empty when no triplet was detected by count.
struct ViewThresholds {
  int view = 0;
  std::optional<float> asImage1, asImage2;
};
std::vector<ViewThresholds> ThresholdsByView(const TracksReport& report);

std::string FormatTracksReportJson(const TracksReport& report);
std::string FormatTracksSummary(const TracksReport& report);

}  // namespace tessaly::cli
