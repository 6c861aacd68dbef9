#pragma once
// --subpixel of match and run: the finished matches refined to sub-pixel, written beside the match file
// as matches-subpixel.txt.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/Options.h"
#include "imaging/ImageBuffer.h"
#include "matching/Matches.h"
#include "pipeline/SubpixelStep.h"

namespace tessaly::cli {

constexpr const char* kSubpixelFileName = "matches-subpixel.txt";

void AddSubpixelOptions(Options& options);
// --subpixel-consistent (match and run): the refined matches moved onto F and T.
void AddSubpixelConsistencyOption(Options& options);
bool SubpixelWanted(const Options& options);
// Checks --subpixel-method, --subpixel-scale and --subpixel-consistent; call before any file is read.
void CheckSubpixelOptions(const Options& options);

// The refinement the options ask for, with windows of the window radius (scale
// RefinementParameters::kChosenScale for --subpixel-scale auto).
RefinementParameters SubpixelParameters(const Options& options, int windowRadius);

// "Sub-pixel scale: 2 (median distance from F and T: ...)": the scale --subpixel-scale auto chose, and why.
std::string ScaleChoiceSummary(const ScaleChoice& choice);
// The same for report.json: chosen, and median_px of each candidate (null where it refined none).
nlohmann::ordered_json ScaleChoiceJson(const ScaleChoice& choice);

// "Consistent with F and T: ..." : how many records moved and how far.
std::string ConsistencySummary(const ConsistencyReport& report);
// The same for report.json: corrected, failed and the point moves (median, 90th percentile, largest).
nlohmann::ordered_json ConsistencyJson(const ConsistencyReport& report);

// Refines every record with windows of the window radius (with --subpixel-consistent then moves them
// onto the matches' F and T).
RefinedOutput RefineForOutput(const Options& options, const GrayImage& image1, const GrayImage& image2,
                              const GrayImage& image3, const Matches& matches, int windowRadius);
// Writes refined records to `path`; InputError when the file cannot be written.
void WriteRefinedMatchesOrThrow(const std::string& path, const std::vector<SubpixelMatch>& matches);

// Both of the above.
SubpixelCounts WriteSubpixelMatchesOrThrow(const Options& options, const std::string& path, const GrayImage& image1,
                                           const GrayImage& image2, const GrayImage& image3, const Matches& matches,
                                           int windowRadius);

// The folder part of a file path, with its trailing slash ("" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace tessaly::cli
