/*
 * Turns the --subpixel family of options into refinement parameters, runs the refinement and words
 * its results for the console and report.json. A command registers the options, has them checked,
 * and only then asks for parameters, since the conversion of the scale relies on the check.
 * Refining and writing can be called apart, or together through WriteSubpixelMatchesOrThrow. The
 * summary and JSON functions come in pairs that read the same result, so a change to one usually
 * concerns the other. No state is kept between calls.
 */
#include "cli/SubpixelOutput.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "files/SubpixelMatchFile.h"
#include "refine/MatchRefinement.h"

namespace tessaly::cli {

void AddSubpixelOptions(Options& options) {
  options.Flag("subpixel", std::string("also write ") + kSubpixelFileName +
                               ": the same matches to 1/1000 pixel (x1 at its feature's sub-pixel peak, x2 and "
                               "x3 where x1's window fits best)")
      .Value("subpixel-method", "NAME",
             "alignment (translation, then affine window alignment), translation (translation only) or "
             "parabola (peak of the correlation's parabola)",
             "alignment")
      .Value("subpixel-scale", "S",
             "1 places the windows on the images' own pixels; 2 or 4 on averages of S x S pixels, the same "
             "window radius then covering S times the width (for enlarged, soft or large images whose "
             "detail is coarser than their pixels); auto refines at 1, 2 and 4 and keeps the scale whose "
             "matches agree best with F and T",
             "1");
}

// Kept apart from AddSubpixelOptions so that a command can offer refinement without this step;
// tracks registers only the other options.
void AddSubpixelConsistencyOption(Options& options) {
  options.Flag("subpixel-consistent",
               "with --subpixel: move each refined match by the least amount (in pixels) that makes it consistent "
               "with F and T, the nearest three points that one scene point can have made");
}

bool SubpixelWanted(const Options& options) { return options.Given("subpixel"); }

void CheckSubpixelOptions(const Options& options) {
  const std::string method = options.Get("subpixel-method");
  // The name is checked even without --subpixel; the default, alignment, has to pass here too. A
  // wrong name is therefore reported before a missing --subpixel.
  if (!AlignmentMethodNamed(method)) {
    throw UsageError("--subpixel-method must be alignment, translation or parabola, not '" + method + "'");
  }
  if (options.Given("subpixel-method") && !SubpixelWanted(options)) {
    throw UsageError("--subpixel-method goes with --subpixel");
  }
  const std::string scale = options.Get("subpixel-scale");
  // Compared as text, so "02" or "2.0" is refused although it reads as a number.
  if (scale != "1" && scale != "2" && scale != "4" && scale != "auto") {
    throw UsageError("--subpixel-scale must be 1, 2, 4 or auto, not '" + scale + "'");
  }
  if (options.Given("subpixel-scale") && !SubpixelWanted(options)) {
    throw UsageError("--subpixel-scale goes with --subpixel");
  }
  // The tracks command also comes through here without having registered this option, so Given has
  // to cope with a name that was not added.
  if (options.Given("subpixel-consistent") && !SubpixelWanted(options)) {
    throw UsageError("--subpixel-consistent goes with --subpixel");
  }
}

RefinementParameters SubpixelParameters(const Options& options, int windowRadius) {
  RefinementParameters parameters;
  parameters.windowRadius = windowRadius;
  parameters.method = AlignmentMethodNamed(options.Get("subpixel-method")).value_or(AlignmentMethod::Alignment);
  const std::string scale = options.Get("subpixel-scale");  // checked to be 1, 2, 4 or auto
  // std::stoi throws its own exception on text that is no number, not a UsageError, so
  // CheckSubpixelOptions must have run first. "auto" has to be caught before the conversion.
  parameters.scale = scale == "auto" ? RefinementParameters::kChosenScale : std::stoi(scale);
  return parameters;
}

RefinedOutput RefineForOutput(const Options& options, const GrayImage& image1, const GrayImage& image2,
                              const GrayImage& image3, const Matches& matches, int windowRadius) {
  return RefineFinishedMatches(image1, image2, image3, matches,
                               {SubpixelParameters(options, windowRadius), options.Given("subpixel-consistent")});
}

std::string ScaleChoiceSummary(const ScaleChoice& choice) {
  std::string text = "Sub-pixel scale: " + std::to_string(choice.scale) + " (median distance from F and T of the refined matches:";
  // medians and kScaleCandidates run in parallel: entry c of one belongs to entry c of the other,
  // so their order and length must agree.
  for (size_t c = 0; c < choice.medians.size(); ++c) {
    char figure[64];
    if (choice.medians[c]) {
      std::snprintf(figure, sizeof figure, " %.3f px at %d", *choice.medians[c], kScaleCandidates[c]);
    } else {
      std::snprintf(figure, sizeof figure, " none refined at %d", kScaleCandidates[c]);
    }
    // Each figure starts with a blank and the comma goes before all but the first, giving for
    // example " 0.210 px at 1, 0.180 px at 2, none refined at 4".
    text += (c ? "," : "") + std::string(figure);
  }
  return text + ")";
}

nlohmann::ordered_json ScaleChoiceJson(const ScaleChoice& choice) {
  nlohmann::ordered_json medians;
  for (size_t c = 0; c < choice.medians.size(); ++c) {
    const std::string key = std::to_string(kScaleCandidates[c]);
    // Both arms are wrapped because a conditional needs one common type. A candidate without a
    // median keeps its key with null, so readers can tell it from a distance of 0.
    medians[key] = choice.medians[c] ? nlohmann::ordered_json(*choice.medians[c]) : nlohmann::ordered_json(nullptr);
  }
  return {{"chosen", choice.scale}, {"median_px", medians}};
}

void WriteRefinedMatchesOrThrow(const std::string& path, const std::vector<SubpixelMatch>& matches) {
  std::string error;
  if (!WriteSubpixelMatchFile(path, matches, &error)) throw InputError(error);
}

// The counts are returned only once the file is written; a failed write throws and they are lost
// with the refined matches.
SubpixelCounts WriteSubpixelMatchesOrThrow(const Options& options, const std::string& path, const GrayImage& image1,
                                           const GrayImage& image2, const GrayImage& image3, const Matches& matches,
                                           int windowRadius) {
  RefinedOutput refined = RefineForOutput(options, image1, image2, image3, matches, windowRadius);
  WriteRefinedMatchesOrThrow(path, refined.matches);
  return refined.counts;
}

namespace {

struct MoveFigures {
  double median = 0, p90 = 0, largest = 0;
};

// Takes its own copy because sorting would otherwise reorder the report's moves. The figures are
// elements of the sorted list, never averages: of 20 moves the median is element 10 counted from 0
// (the upper of the middle two), the 90th percentile element 18. Without moves all three are 0.
MoveFigures Figures(std::vector<double> moves) {
  if (moves.empty()) return {};
  std::sort(moves.begin(), moves.end());
  return {moves[moves.size() / 2], moves[std::min(moves.size() - 1, moves.size() * 9 / 10)], moves.back()};
}

}  // namespace

std::string ConsistencySummary(const ConsistencyReport& report) {
  std::string text = "Consistent with F and T: " + std::to_string(report.corrected) + " matches corrected, " +
                     std::to_string(report.failed) + " left as refined (no correction found)";
  // With no moves the sentence ends after the counts, since zeros would read as measured
  // distances.
  if (!report.moves.empty()) {
    const MoveFigures f = Figures(report.moves);
    char figures[160];
    std::snprintf(figures, sizeof figures, "; points moved by %.3f px (median), %.3f px (90th percentile), at most %.3f px",
                  f.median, f.p90, f.largest);
    text += figures;
  }
  return text;
}

nlohmann::ordered_json ConsistencyJson(const ConsistencyReport& report) {
  // Unlike the summary, the JSON keeps its three move keys when nothing moved, each then 0;
  // corrected tells the cases apart.
  const MoveFigures f = Figures(report.moves);
  return {{"corrected", report.corrected},
          {"failed", report.failed},
          {"median_move_px", f.median},
          {"p90_move_px", f.p90},
          {"largest_move_px", f.largest}};
}

// Keeping the slash lets callers append a file name directly: "out/a.matches" gives "out/", and
// "a.matches" gives "", which leaves the name relative to the current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace tessaly::cli
