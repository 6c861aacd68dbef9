#pragma once
// How far matches lie from where they should: against the cameras (the epipolar distance of x2 and the
// distance of x3 from the point triangulated from x1, x2 and projected into view 3) or against the
// ground truth of a synthetic scene (the distances of x2 and x3 from the true positions of x1's scene
// point). Summaries give the share within a tolerance, the median and 90th-percentile errors, and the
// precision at 1 and 2 pixels. Integer and sub-pixel records are judged the same way.

#include <optional>
#include <string>
#include <vector>

#include "evaluation/ProjectiveGeometry.h"
#include "evaluation/TruthMap.h"
#include "matching/Match.h"
#include "refine/SubpixelMatch.h"

namespace tessaly {

struct MatchError {
  bool known = false;  // false when the reference says nothing about this match (no ground truth there)
  double image2 = 0;   // pixels; infinite when the geometry is degenerate for this match
  double image3 = 0;
  // Cameras only: the reprojection RMS of the point triangulated from all three views (infinite when
  // it cannot be formed); none against the truth.
  std::optional<double> reprojectionRms;
};

// Empty optional when F cannot be formed from P1 and P2.
std::optional<std::vector<MatchError>> EvaluateWithCameras(const std::vector<Match>& matches,
                                                           const ProjectionMatrix& P1, const ProjectionMatrix& P2,
                                                           const ProjectionMatrix& P3);
std::vector<MatchError> EvaluateWithTruth(const std::vector<Match>& matches, const TruthMap& truth);
std::optional<std::vector<MatchError>> EvaluateWithCameras(const std::vector<SubpixelMatch>& matches,
                                                           const ProjectionMatrix& P1, const ProjectionMatrix& P2,
                                                           const ProjectionMatrix& P3);
// The truth at a sub-pixel x1 is interpolated (TruthMap::GetAt).
std::vector<MatchError> EvaluateWithTruth(const std::vector<SubpixelMatch>& matches, const TruthMap& truth);

struct EvaluationSummary {
  std::string reference;  // "cameras" or "truth"
  double tolerance = 0;
  int matches = 0;
  int evaluated = 0;      // matches with a known error
  int withinImage2 = 0;   // error <= tolerance, among the evaluated
  int withinImage3 = 0;
  int withinBoth = 0;
  std::optional<double> precision;  // withinBoth / evaluated; none without evaluated matches
  std::optional<double> medianImage2;
  std::optional<double> medianImage3;
  std::optional<double> p90Image2;      // 90th percentile of the errors
  std::optional<double> p90Image3;
  std::optional<double> precision1;     // share of the evaluated within 1 px in both images
  std::optional<double> precision2;     // within 2 px
  std::optional<double> medianReprojectionRms;  // cameras only
};

EvaluationSummary Summarize(const std::vector<MatchError>& errors, double tolerance, const std::string& reference);

// The median of the values (the mean of the middle two for an even count); none for no values.
std::optional<double> Median(std::vector<double> values);

// Calls visit(name, value) for every field of the summary in the order of 'eval --json', under its names
// there, so that every face reports the same fields.
template <typename Visit>
void VisitSummaryFields(const EvaluationSummary& s, Visit&& visit) {
  visit("reference", s.reference);
  visit("tolerance", s.tolerance);
  visit("matches", s.matches);
  visit("evaluated", s.evaluated);
  visit("within_tolerance", s.withinBoth);
  visit("within_tolerance_image2", s.withinImage2);
  visit("within_tolerance_image3", s.withinImage3);
  visit("precision", s.precision);
  visit("median_error_image2", s.medianImage2);
  visit("median_error_image3", s.medianImage3);
  visit("p90_error_image2", s.p90Image2);
  visit("p90_error_image3", s.p90Image3);
  visit("precision_1px", s.precision1);
  visit("precision_2px", s.precision2);
  visit("median_reprojection_rms", s.medianReprojectionRms);
}

std::string FormatSummaryText(const EvaluationSummary& summary);
// With `perMatch`, the JSON also holds "per_match": one array per column of PerMatchColumns.
std::string FormatSummaryJson(const EvaluationSummary& summary, const std::vector<MatchError>* perMatch = nullptr);

// The error of each match, as columns in match order, each with its name: against the cameras
// "epipolar_error" (x2 from the epipolar line of x1), "transfer_error" (x3 from the point triangulated
// from x1 and x2, projected) and "reprojection_rms" (of the point triangulated from all three views);
// against the truth "error_image2" and "error_image3". None where the reference says nothing about a
// match; infinite where the geometry is degenerate for it (null in JSON, as for the summary's).
struct ErrorColumn {
  const char* name;
  std::vector<std::optional<double>> values;
};
std::vector<ErrorColumn> PerMatchColumns(const std::vector<MatchError>& errors, const std::string& reference);

}  // namespace tessaly
