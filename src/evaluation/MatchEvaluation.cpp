#include "evaluation/MatchEvaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "evaluation/JsonNumbers.h"

namespace tessaly {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

double Distance(ImagePoint a, ImagePoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

ImagePoint At(const Match& match, int view) {
  return {static_cast<double>(match.x[view]), static_cast<double>(match.y[view])};
}

std::string Pixels(const std::optional<double>& value) {
  if (!value) return "n/a";
  if (!std::isfinite(*value)) return "inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f px", *value);
  return text;
}

}  // namespace

std::optional<std::vector<MatchError>> EvaluateWithCameras(const std::vector<Match>& matches,
                                                           const ProjectionMatrix& P1, const ProjectionMatrix& P2,
                                                           const ProjectionMatrix& P3) {
  const std::optional<std::array<double, 9>> F = FundamentalFromCameras(P1, P2);
  if (!F) return std::nullopt;
  std::vector<MatchError> errors;
  errors.reserve(matches.size());
  for (const Match& match : matches) {
    MatchError error;
    error.known = true;
    error.image2 = EpipolarDistance(*F, At(match, 0), At(match, 1));
    const std::optional<ImagePoint> transferred = Project(P3, TriangulateLinear(P1, P2, At(match, 0), At(match, 1)));
    error.image3 = transferred ? Distance(*transferred, At(match, 2)) : kInfinite;
    errors.push_back(error);
  }
  return errors;
}

std::vector<MatchError> EvaluateWithTruth(const std::vector<Match>& matches, const TruthMap& truth) {
  std::vector<MatchError> errors;
  errors.reserve(matches.size());
  for (const Match& match : matches) {
    MatchError error;
    ImagePoint true2, true3;
    if (truth.Get(match.x[0], match.y[0], true2, true3)) {
      error.known = true;
      error.image2 = Distance(true2, At(match, 1));
      error.image3 = Distance(true3, At(match, 2));
    }
    errors.push_back(error);
  }
  return errors;
}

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
  std::vector<double> image2, image3;
  for (const MatchError& error : errors) {
    if (!error.known) continue;
    ++summary.evaluated;
    const bool in2 = error.image2 <= tolerance, in3 = error.image3 <= tolerance;
    summary.withinImage2 += in2 ? 1 : 0;
    summary.withinImage3 += in3 ? 1 : 0;
    summary.withinBoth += in2 && in3 ? 1 : 0;
    image2.push_back(error.image2);
    image3.push_back(error.image3);
  }
  if (summary.evaluated > 0) summary.precision = static_cast<double>(summary.withinBoth) / summary.evaluated;
  summary.medianImage2 = Median(image2);
  summary.medianImage3 = Median(image3);
  return summary;
}

std::string FormatSummaryText(const EvaluationSummary& s) {
  const bool truth = s.reference == "truth";
  std::ostringstream out;
  char tolerance[32];
  std::snprintf(tolerance, sizeof tolerance, "%g px", s.tolerance);
  out << "Matches: " << s.matches << ", evaluated against the " << (truth ? "ground truth" : "cameras") << ": "
      << s.evaluated;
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
  out << "Median error: " << (truth ? "image 2 " : "epipolar distance in image 2 ") << Pixels(s.medianImage2)
      << (truth ? ", image 3 " : ", transfer distance in image 3 ") << Pixels(s.medianImage3) << "\n";
  return out.str();
}

std::string FormatSummaryJson(const EvaluationSummary& s) {
  nlohmann::ordered_json json;
  json["reference"] = s.reference;
  json["tolerance"] = JsonNumber(s.tolerance);
  json["matches"] = s.matches;
  json["evaluated"] = s.evaluated;
  json["within_tolerance"] = s.withinBoth;
  json["within_tolerance_image2"] = s.withinImage2;
  json["within_tolerance_image3"] = s.withinImage3;
  json["precision"] = JsonNumber(s.precision);
  json["median_error_image2"] = JsonNumber(s.medianImage2);
  json["median_error_image3"] = JsonNumber(s.medianImage3);
  return JsonText(json);
}

}  // namespace tessaly
