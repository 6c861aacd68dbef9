#include "cli/ParameterOptions.h"

#include <cmath>

namespace tessaly::cli {
namespace {

enum class Kind { Float, Int, RangedInt, Scale };

struct Parameter {
  const char* name;
  const char* defaultValue;
  const char* help;
  unsigned groups;
  Kind kind;
  float Parameters::*floatMember;
  int Parameters::*intMember;
};

constexpr unsigned kDetect = kDetectionParameters, kMatch = kMatchingParameters, kFilter = kFilterParameters;

// In the order of the dialog's fields.
const Parameter kParameters[] = {
    {"harris-threshold1", "2", "minimum-eigenvalue threshold in image 1", kDetect, Kind::Float,
     &Parameters::harrisThreshold1, nullptr},
    {"harris-threshold2", "2", "minimum-eigenvalue threshold in image 2", kDetect, Kind::Float,
     &Parameters::harrisThreshold2, nullptr},
    {"window-radius", "4", "correlation window radius; also the border the points keep from the edges",
     kDetect | kMatch, Kind::Int, nullptr, &Parameters::windowRadius},
    {"eg-detect-threshold", "60", "epipolar-gradient detection threshold", kDetect, Kind::Float,
     &Parameters::egDetectThreshold, nullptr},
    {"line-skip", "5", "epipolar-gradient detection on every L-th line of image 1 (1 .. 1000)", kDetect,
     Kind::RangedInt, nullptr, &Parameters::lineSkip},
    {"column-skip", "1", "epipolar-gradient detection on every C-th column of image 1 (1 .. 1000)", kDetect,
     Kind::RangedInt, nullptr, &Parameters::columnSkip},
    {"derivative-scale", "2",
     "scale of the derivative filters (the epipolar-gradient matcher's kernels take its whole part)",
     kDetect | kMatch, Kind::Scale, &Parameters::derivativeScale, nullptr},
    {"filter-diameter", "9", "diameter of the derivative filters (1 .. 1000)", kDetect | kMatch, Kind::RangedInt,
     nullptr, &Parameters::filterDiameter},
    {"correlation-threshold", "0.5", "correlation matching: a score must be above this", kMatch, Kind::Float,
     &Parameters::correlationThreshold, nullptr},
    {"epipolar-distance2", "1", "largest squared distance of an image-2 point from the epipolar line", kMatch,
     Kind::Float, &Parameters::epipolarDistance2, nullptr},
    {"search-radius3", "2", "correlation matching: half side of the square searched in image 3", kMatch, Kind::Int,
     nullptr, &Parameters::searchRadius3},
    {"eg-match-threshold", "40", "epipolar-gradient matching: the best cost must be below this", kMatch,
     Kind::Float, &Parameters::egMatchThreshold, nullptr},
    {"weight-ratio", "90", "epipolar-gradient matching: weight of the edge direction difference, per radian",
     kMatch, Kind::Float, &Parameters::weightRatio, nullptr},
    {"min-gradient3", "50", "epipolar-gradient matching: lowest gradient magnitude in image 3", kMatch,
     Kind::Float, &Parameters::minGradient3, nullptr},
    {"neighbors-considered", "3", "disparity-gradient filter: nearest matches examined per match", kFilter,
     Kind::Int, nullptr, &Parameters::neighborsConsidered},
    {"consistent-neighbors", "2", "disparity-gradient filter: consistent neighbours a match needs", kFilter,
     Kind::Int, nullptr, &Parameters::consistentNeighbors},
    {"disp-grad-threshold", "1", "disparity-gradient filter: largest disparity gradient that is consistent",
     kFilter, Kind::Float, &Parameters::dispGradThreshold, nullptr},
};

}  // namespace

void AddParameterOptions(Options& options, unsigned groups) {
  for (const Parameter& parameter : kParameters) {
    if (parameter.groups & groups) options.Value(parameter.name, "V", parameter.help, parameter.defaultValue);
  }
}

Parameters ReadParameterOptions(const Options& options, unsigned groups) {
  Parameters parameters;
  for (const Parameter& parameter : kParameters) {
    const std::string option = std::string("--") + parameter.name;
    const std::string text = parameter.groups & groups ? options.Get(parameter.name) : parameter.defaultValue;
    if (parameter.floatMember) {
      const float value = Options::ParseFloat(text, option);
      if (parameter.kind == Kind::Scale && !(std::fabs(value) < 2147483648.0f)) {
        throw UsageError(option + " is out of range");
      }
      parameters.*parameter.floatMember = value;
    } else {
      const int value = Options::ParseInt(text, option);
      if (parameter.kind == Kind::RangedInt && (value < 1 || value > 1000)) {
        throw UsageError(option + " must lie in 1 .. 1000, not " + std::to_string(value));
      }
      parameters.*parameter.intMember = value;
    }
  }
  return parameters;
}

std::vector<std::pair<std::string, double>> ParameterValues(const Parameters& parameters, unsigned groups) {
  std::vector<std::pair<std::string, double>> values;
  for (const Parameter& parameter : kParameters) {
    if (!(parameter.groups & groups)) continue;
    values.emplace_back(parameter.name, parameter.floatMember ? double(parameters.*parameter.floatMember)
                                                              : double(parameters.*parameter.intMember));
  }
  return values;
}

}  // namespace tessaly::cli
