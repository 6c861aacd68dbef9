#pragma once
// The parameters of the pipeline, once: each with its option name (command line), keyword (Python),
// dialog label, default, range and help. The command line's options, the Python keywords and the
// reports all come from this table, so a default or a range is written in one place.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaly {

// The values of one run. Default-constructed, every field holds the table's default.
struct Parameters {
  Parameters();

  float harrisThreshold1, harrisThreshold2;
  int windowRadius;
  float egDetectThreshold;
  int lineSkip, columnSkip;
  float derivativeScale;
  int filterDiameter;
  float correlationThreshold, epipolarDistance2;
  int searchRadius3;
  float egMatchThreshold, weightRatio, minGradient3;
  int neighborsConsidered, consistentNeighbors;
  float dispGradThreshold;
};

// Which steps read a parameter; a parameter belongs to every step that reads it.
enum ParameterGroup : unsigned {
  kDetectionParameters = 1u,
  kMatchingParameters = 2u,
  kFilterParameters = 4u,
};
constexpr unsigned kPipelineParameters = kDetectionParameters | kMatchingParameters | kFilterParameters;

struct ParameterEntry {
  const char* option;        // "harris-threshold1" (--harris-threshold1)
  const char* keyword;       // "harris_threshold1" (Python)
  const char* label;         // the dialog's name of the field
  const char* defaultText;   // as the command line shows it
  const char* help;
  unsigned groups;
  bool isInt;
  // Whole numbers in minimum .. maximum (skips and diameters); a float whose whole part must be an int
  // (the derivative scale). Others take any value of their type.
  bool ranged;
  int minimum, maximum;  // of a ranged int
  float Parameters::*floatMember;
  int Parameters::*intMember;

  double DefaultValue() const;
  double ValueIn(const Parameters& parameters) const;
  // Sets the value (converted to the field's type); no range check.
  void SetIn(Parameters& parameters, double value) const;
};

// Every parameter, in the order of the dialog's fields.
const std::vector<ParameterEntry>& ParameterTable();

// Every face names a setting the same way: the Python keyword with '-' for '_' is the option
// (interior_peak, --interior-peak; harris_threshold1, --harris-threshold1).
std::string OptionName(const std::string& keyword);
std::string KeywordName(const std::string& option);

// The entry of an option name or keyword; null when there is none.
const ParameterEntry* FindParameter(const std::string& optionOrKeyword);

// Why `value` is out of range for the parameter ("must lie in 1 .. 1000, not 0", "is out of range"),
// or nothing when it may be used. The caller puts the name of its face in front.
std::optional<std::string> ParameterRangeError(const ParameterEntry& entry, double value);

// (option name, value) of the parameters of the groups, in the table's order, for reports.
std::vector<std::pair<std::string, double>> ParameterValues(const Parameters& parameters, unsigned groups);

}  // namespace tessaly
