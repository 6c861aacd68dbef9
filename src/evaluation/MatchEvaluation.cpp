/*
 * Measures how far matches lie from a reference, either three cameras or a truth map, and reports
 * the result as text, JSON or columns. Both kinds of evaluation give one error record per match in
 * the order of the matches, and a match that cannot be judged keeps its place as unknown.
 * Summarize reduces the records to counts, shares, medians and percentiles, which the formatters
 * then print. The reference string given to Summarize has to fit the evaluation that made the
 * records, because it selects the wording and the column names later on.
 */
#include "evaluation/MatchEvaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <type_traits>

#include "evaluation/JsonNumbers.h"
#include "evaluation/TrackEvaluation.h"
#include "sequence/Triangulation.h"

namespace tessaly {

namespace {

// Stands for an error that cannot be computed. It fails every finite tolerance but still counts as
// evaluated, so such a match lowers the precision instead of dropping out.
constexpr double kInfinite = std::numeric_limits<double>::infinity();

double Distance(ImagePoint a, ImagePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

ImagePoint At(const SubpixelMatch& match, int view) { return {match.x[view], match.y[view]}; }

// The RMS reprojection error of the match's point triangulated from all three views, as every track is
// scored; infinite when no point can be formed.
double ThreeViewRms(const SubpixelMatch& match, const std::vector<ProjectionMatrix>& cameras) {
  // The views are numbered 0 to 2 in the order in which EvaluateWithCameras lists the cameras.
  const ObservedTrack track = {{0, match.x[0], match.y[0]}, {1, match.x[1], match.y[1]}, {2, match.x[2], match.y[2]}};
  const std::optional<TriangulatedPoint> point = TriangulateTrack(track, cameras);
  return point ? point->rms : kInfinite;
}

// The range constructor converts each Match, so the overloads for both match types share the same
// evaluation loops.
std::vector<SubpixelMatch> ToSubpixel(const std::vector<Match>& matches) {
  return std::vector<SubpixelMatch>(matches.begin(), matches.end());
}

std::string Pixels(const std::optional<double>& value, int digits = 2) {
  // A missing value and an infinite one are kept apart: a median is infinite when more than half
  // of the errors are.
  if (!value) return "n/a";
  if (!std::isfinite(*value)) return "inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f px", digits, *value);
  return text;
}

std::string Percent(const std::optional<double>& share) {
  if (!share) return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", 100 * *share);
  return text;
}

}  // namespace

std::optional<std::vector<MatchError>> EvaluateWithCameras(const std::vector<Match>& matches,
                                                           const ProjectionMatrix& P1, const ProjectionMatrix& P2,
                                                           const ProjectionMatrix& P3) {
  return EvaluateWithCameras(ToSubpixel(matches), P1, P2, P3);
}

std::vector<MatchError> EvaluateWithTruth(const std::vector<Match>& matches, const TruthMap& truth) {
  return EvaluateWithTruth(ToSubpixel(matches), truth);
}

std::optional<std::vector<MatchError>> EvaluateWithCameras(const std::vector<SubpixelMatch>& matches,
                                                           const ProjectionMatrix& P1, const ProjectionMatrix& P2,
                                                           const ProjectionMatrix& P3) {
  const std::optional<std::array<double, 9>> F = FundamentalFromCameras(P1, P2);
  // Without a fundamental matrix no match can be judged, so there is no result at all. An empty
  // list, in contrast, means that there were no matches.
  if (!F) return std::nullopt;
  const std::vector<ProjectionMatrix> cameras = {P1, P2, P3};
  std::vector<MatchError> errors;
  errors.reserve(matches.size());
  for (const SubpixelMatch& match : matches) {
    MatchError error;
    error.known = true;
    // This sees only the offset across the epipolar line: a point in image 2 that slides along its
    // line keeps the same error. Such a slide moves the triangulated point and so shows up in the
    // image 3 error below.
    error.image2 = EpipolarDistance(*F, At(match, 0), At(match, 1));
    // The point is formed from images 1 and 2 alone, so the position in image 3 is tested against
    // a prediction it had no part in. The RMS further down uses all three views instead.
    const std::optional<ImagePoint> transferred = Project(P3, TriangulateLinear(P1, P2, At(match, 0), At(match, 1)));
    error.image3 = transferred ? Distance(*transferred, At(match, 2)) : kInfinite;
    error.reprojectionRms = ThreeViewRms(match, cameras);
    errors.push_back(error);
  }
  return errors;
}

std::vector<MatchError> EvaluateWithTruth(const std::vector<SubpixelMatch>& matches, const TruthMap& truth) {
  std::vector<MatchError> errors;
  errors.reserve(matches.size());
  for (const SubpixelMatch& match : matches) {
    MatchError error;
    ImagePoint true2, true3;
    // The truth is looked up at the position in image 1, which is taken as given; only images 2
    // and 3 can be wrong.
    if (truth.GetAt(match.x[0], match.y[0], true2, true3)) {
      error.known = true;
      error.image2 = Distance(true2, At(match, 1));
      error.image3 = Distance(true3, At(match, 2));
    }
    // Added even when no truth was found, so that entry i still belongs to match i.
    errors.push_back(error);
  }
  return errors;
}

// Takes a copy, so sorting does not disturb the caller's order. An even count gives the mean of
// the middle two: 1, 2, 4, 8 gives 3.
std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

EvaluationSummary Summarize(const std::vector<MatchError>& errors, double tolerance, const std::string& reference) {
  EvaluationSummary summary;
  summary.reference = reference;
  summary.tolerance = tolerance;
  summary.matches = static_cast<int>(errors.size());
  std::vector<double> image2, image3, rms;
  int within1 = 0, within2 = 0;
  for (const MatchError& error : errors) {
    if (!error.known) continue;
    ++summary.evaluated;
    // The limits of 1 and 2 px are fixed and do not depend on the tolerance; a match counts only
    // if both images keep the limit.
    within1 += error.image2 <= 1 && error.image3 <= 1 ? 1 : 0;
    within2 += error.image2 <= 2 && error.image3 <= 2 ? 1 : 0;
    // EvaluateWithTruth sets no RMS, so with a truth map this list stays empty and its median is
    // missing.
    if (error.reprojectionRms) rms.push_back(*error.reprojectionRms);
    // An error equal to the tolerance is still within it. With a tolerance of 2, errors of 1.5 and
    // 3 count for image 2 but not for image 3 or for both.
    const bool in2 = error.image2 <= tolerance, in3 = error.image3 <= tolerance;
    summary.withinImage2 += in2 ? 1 : 0;
    summary.withinImage3 += in3 ? 1 : 0;
    summary.withinBoth += in2 && in3 ? 1 : 0;
    image2.push_back(error.image2);
    image3.push_back(error.image3);
  }
  // The shares are taken over the evaluated matches only: 10 matches, 8 of them known and 6 within
  // the tolerance in both images, give 0.75. With none evaluated they stay unset, which avoids a
  // division by zero and prints as n/a.
  if (summary.evaluated > 0) {
    summary.precision = static_cast<double>(summary.withinBoth) / summary.evaluated;
    summary.precision1 = static_cast<double>(within1) / summary.evaluated;
    summary.precision2 = static_cast<double>(within2) / summary.evaluated;
  }
  summary.medianImage2 = Median(image2);
  summary.medianImage3 = Median(image3);
  summary.p90Image2 = Percentile(image2, 90);
  summary.p90Image3 = Percentile(image3, 90);
  summary.medianReprojectionRms = Median(rms);
  return summary;
}

std::string FormatSummaryText(const EvaluationSummary& s) {
  const bool truth = s.reference == "truth";
  std::ostringstream out;
  char tolerance[32];
  std::snprintf(tolerance, sizeof tolerance, "%g px", s.tolerance);
  out << "Matches: " << s.matches << ", evaluated against the " << (truth ? "ground truth" : "cameras") << ": "
      << s.evaluated;
  // With cameras every record is known, so this remark appears only with a truth map.
  if (s.matches != s.evaluated) out << " (" << s.matches - s.evaluated << " without ground truth)";
  out << "\n";
  out << "Within " << tolerance << ": " << s.withinBoth << " (image 2: " << s.withinImage2
      << ", image 3: " << s.withinImage3 << ")\n";
  out << "Precision at " << tolerance << ": ";
  if (s.precision) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f %%", 100 * *s.precision);
    out << percent << "\n";
  } else {
    out << "n/a\n";
  }
  // The labels differ because the distances do: against cameras image 2 is measured to a line,
  // against the truth to a point.
  out << "Median error: " << (truth ? "image 2 " : "epipolar distance in image 2 ") << Pixels(s.medianImage2)
      << (truth ? ", image 3 " : ", transfer distance in image 3 ") << Pixels(s.medianImage3) << "\n";
  out << "Median / 90th percentile: image 2 " << Pixels(s.medianImage2, 3) << " / " << Pixels(s.p90Image2, 3)
      << ", image 3 " << Pixels(s.medianImage3, 3) << " / " << Pixels(s.p90Image3, 3) << "\n";
  out << "Precision at 1 px: " << Percent(s.precision1) << ", at 2 px: " << Percent(s.precision2) << "\n";
  if (!truth) {
    out << "Median reprojection RMS of the three-view triangulation: " << Pixels(s.medianReprojectionRms, 3) << "\n";
  }
  return out.str();
}

// The columns have equal length, one entry per match, with an empty value where the match is
// unknown, so a row can be joined to its match by position.
std::vector<ErrorColumn> PerMatchColumns(const std::vector<MatchError>& errors, const std::string& reference) {
  const bool cameras = reference == "cameras";
  std::vector<ErrorColumn> columns = {{cameras ? "epipolar_error" : "error_image2", {}},
                                      {cameras ? "transfer_error" : "error_image3", {}}};
  if (cameras) columns.push_back({"reprojection_rms", {}});
  for (const MatchError& error : errors) {
    columns[0].values.push_back(error.known ? std::optional<double>(error.image2) : std::nullopt);
    columns[1].values.push_back(error.known ? std::optional<double>(error.image3) : std::nullopt);
    if (cameras) columns[2].values.push_back(error.known ? error.reprojectionRms : std::nullopt);
  }
  return columns;
}

std::string FormatSummaryJson(const EvaluationSummary& s, const std::vector<MatchError>* perMatch) {
  nlohmann::ordered_json json;
  // The visitor passes values of different types. The choice is made at compile time, because a
  // string would not compile as an argument of JsonNumber. Floating-point values are rounded there
  // and become null when missing or infinite; other types are stored as they are.
  VisitSummaryFields(s, [&json](const char* name, const auto& value) {
    using Value = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<Value, double> || std::is_same_v<Value, std::optional<double>>) {
      json[name] = JsonNumber(value);
    } else {
      json[name] = value;
    }
  });
  // A null pointer leaves the per_match key out altogether.
  if (perMatch) {
    nlohmann::ordered_json columns = nlohmann::ordered_json::object();
    for (const ErrorColumn& column : PerMatchColumns(*perMatch, s.reference)) {
      nlohmann::ordered_json values = nlohmann::ordered_json::array();
      for (const std::optional<double>& value : column.values) values.push_back(JsonNumber(value));
      // Keys keep the order in which they are set, so the columns appear in the order
      // PerMatchColumns gives them.
      columns[column.name] = std::move(values);
    }
    json["per_match"] = std::move(columns);
  }
  return JsonText(json);
}

}  // namespace tessaly
