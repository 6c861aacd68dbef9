/*
 * Describes each numeric setting once, as a table row with its names, default, help, groups and
 * limits, and serves reading, writing, lookup and range checks from that table. A row reaches its
 * field of Parameters through a member pointer, so the other functions need no code per setting.
 * Constructing a Parameters walks the table to set the defaults. ParameterRangeError only reports
 * and SetIn does not call it, so a value from outside has to be checked before it is set.
 */
#include "pipeline/ParameterTable.h"

#include <cmath>
#include <cstdlib>

namespace tessaly {
namespace {

// Short names for the group bits; rows combine them with | and ParameterValues tests them with &.
constexpr unsigned kDetect = kDetectionParameters, kMatch = kMatchingParameters, kFilter = kFilterParameters;

// Leaves the int member pointer null and isInt false, which is how ValueIn and SetIn know which
// pointer to follow. The zero limits are placeholders: the range check of a float entry does not
// read them.
ParameterEntry FloatParameter(const char* option, const char* keyword, const char* label, const char* defaultText,
                             const char* help, unsigned groups, float Parameters::*member, bool ranged = false) {
  return {option, keyword, label, defaultText, help, groups, false, ranged, 0, 0, member, nullptr};
}

// Every int entry carries the limits 1 and 1000, but they apply only where ranged is true;
// window-radius, for one, is not held to them.
ParameterEntry IntParameter(const char* option, const char* keyword, const char* label, const char* defaultText,
                           const char* help, unsigned groups, int Parameters::*member, bool ranged = false) {
  // The skips and the filter diameter: at least one, and at most what any image could use.
  return {option, keyword, label, defaultText, help, groups, true, ranged, 1, 1000, nullptr, member};
}

}  // namespace

// Row order matters to callers, since ParameterValues lists the settings in this order. A new
// setting needs its field in Parameters and a row here, which also supplies its default.
const std::vector<ParameterEntry>& ParameterTable() {
  // Built on the first call and kept until the program ends, so the pointers FindParameter hands
  // out stay valid. No row may construct a Parameters: that constructor calls ParameterTable and
  // would re-enter this initialisation.
  static const std::vector<ParameterEntry> table = {
      FloatParameter("harris-threshold1", "harris_threshold1", "Image 1 Threshold", "2",
                     "minimum-eigenvalue threshold in image 1", kDetect, &Parameters::harrisThreshold1),
      FloatParameter("harris-threshold2", "harris_threshold2", "Image 2 Threshold", "2",
                     "minimum-eigenvalue threshold in image 2", kDetect, &Parameters::harrisThreshold2),
      IntParameter("window-radius", "window_radius", "Window Radius", "4",
                   "correlation window radius; also the border the points keep from the edges", kDetect | kMatch,
                   &Parameters::windowRadius),
      FloatParameter("eg-detect-threshold", "eg_detect_threshold", "Threshold (Epipolar Gradient)", "60",
                     "epipolar-gradient detection threshold", kDetect, &Parameters::egDetectThreshold),
      IntParameter("line-skip", "line_skip", "Line Skip in Image 1", "5",
                   "epipolar-gradient detection on every L-th line of image 1 (1 .. 1000)", kDetect,
                   &Parameters::lineSkip, true),
      IntParameter("column-skip", "column_skip", "Column Skip in Image 1", "1",
                   "epipolar-gradient detection on every C-th column of image 1 (1 .. 1000)", kDetect,
                   &Parameters::columnSkip, true),
      FloatParameter("derivative-scale", "derivative_scale", "Scale of Derivative", "2",
                     "scale of the derivative filters (the epipolar-gradient matcher's kernels take its whole part)",
                     kDetect | kMatch, &Parameters::derivativeScale, true),
      IntParameter("filter-diameter", "filter_diameter", "Derivation Filter Diameter", "9",
                   "diameter of the derivative filters (1 .. 1000)", kDetect | kMatch, &Parameters::filterDiameter,
                   true),
      FloatParameter("correlation-threshold", "correlation_threshold", "Threshold (Correlation-based)", "0.5",
                     "correlation matching: a score must be above this", kMatch, &Parameters::correlationThreshold),
      FloatParameter("epipolar-distance2", "epipolar_distance2", "Distance from Epipolar Line in Image 2", "1",
                     "largest squared distance of an image-2 point from the epipolar line", kMatch,
                     &Parameters::epipolarDistance2),
      IntParameter("search-radius3", "search_radius3", "Search Radius in Image 3", "2",
                   "correlation matching: half side of the square searched in image 3", kMatch,
                   &Parameters::searchRadius3),
      FloatParameter("eg-match-threshold", "eg_match_threshold", "Threshold (Epipolar Gradient-based)", "40",
                     "epipolar-gradient matching: the best cost must be below this", kMatch,
                     &Parameters::egMatchThreshold),
      FloatParameter("weight-ratio", "weight_ratio", "Weight Ratio", "90",
                     "epipolar-gradient matching: weight of the edge direction difference, per radian", kMatch,
                     &Parameters::weightRatio),
      FloatParameter("min-gradient3", "min_gradient3", "Min Gradiant in Image 3", "50",
                     "epipolar-gradient matching: lowest gradient magnitude in image 3", kMatch,
                     &Parameters::minGradient3),
      IntParameter("neighbors-considered", "neighbors_considered", "Neighbors Considered", "3",
                   "disparity-gradient filter: nearest matches examined per match", kFilter,
                   &Parameters::neighborsConsidered),
      IntParameter("consistent-neighbors", "consistent_neighbors", "Consistant Neighbors", "2",
                   "disparity-gradient filter: consistent neighbours a match needs", kFilter,
                   &Parameters::consistentNeighbors),
      FloatParameter("disp-grad-threshold", "disp_grad_threshold", "Disp. Grad. Threshold", "1",
                     "disparity-gradient filter: largest disparity gradient that is consistent", kFilter,
                     &Parameters::dispGradThreshold),
  };
  return table;
}

// Sets only fields that have a row in the table; a field without one gets no value from this loop.
Parameters::Parameters() {
  for (const ParameterEntry& entry : ParameterTable()) entry.SetIn(*this, entry.DefaultValue());
}

double ParameterEntry::DefaultValue() const { return std::strtod(defaultText, nullptr); }

double ParameterEntry::ValueIn(const Parameters& parameters) const {
  return isInt ? double(parameters.*intMember) : double(parameters.*floatMember);
}

// The int cast drops the fraction, so 4.9 is stored as 4, and a value beyond the range of int is
// undefined behaviour. Floats are rounded to the nearest float.
void ParameterEntry::SetIn(Parameters& parameters, double value) const {
  if (isInt) {
    parameters.*intMember = static_cast<int>(value);
  } else {
    parameters.*floatMember = static_cast<float>(value);
  }
}

std::string OptionName(const std::string& keyword) {
  std::string option = keyword;
  for (char& c : option) c = c == '_' ? '-' : c;
  return option;
}

// Undoes OptionName for keywords that contain no hyphen of their own.
std::string KeywordName(const std::string& option) {
  std::string keyword = option;
  for (char& c : keyword) c = c == '-' ? '_' : c;
  return keyword;
}

// Matches whole names only, in either spelling: line-skip and line_skip find the same row, while a
// mixture such as eg-detect_threshold finds none. The result is null for an unknown name.
const ParameterEntry* FindParameter(const std::string& optionOrKeyword) {
  for (const ParameterEntry& entry : ParameterTable()) {
    if (optionOrKeyword == entry.option || optionOrKeyword == entry.keyword) return &entry;
  }
  return nullptr;
}

// An empty result means the value is accepted. The message has no subject, so the caller has to
// put the setting's name before it. For an int entry both limits are included: 1000 passes and
// 1001 does not. A float entry is tested after narrowing, as it would be stored: 2147483647 rounds
// up to 2147483648 as a float and is refused, and the negated comparison refuses NaN as well.
std::optional<std::string> ParameterRangeError(const ParameterEntry& entry, double value) {
  if (!entry.ranged) return std::nullopt;
  if (entry.isInt) {
    if (value < entry.minimum || value > entry.maximum) {
      return "must lie in " + std::to_string(entry.minimum) + " .. " + std::to_string(entry.maximum) + ", not " +
             std::to_string(static_cast<long long>(value));
    }
    return std::nullopt;
  }
  // The epipolar-gradient matcher takes the whole part as an int.
  if (!(std::fabs(static_cast<float>(value)) < 2147483648.0f)) return std::string("is out of range");
  return std::nullopt;
}

std::vector<std::pair<std::string, double>> ParameterValues(const Parameters& parameters, unsigned groups) {
  std::vector<std::pair<std::string, double>> values;
  for (const ParameterEntry& entry : ParameterTable()) {
    // One shared bit is enough, so window-radius appears under detection and under matching, yet
    // only once when both are asked for. The names are the hyphenated ones, the spelling
    // RecordCornerCounts looks for.
    if (entry.groups & groups) values.emplace_back(entry.option, entry.ValueIn(parameters));
  }
  return values;
}

}  // namespace tessaly
