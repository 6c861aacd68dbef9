#pragma once
// The dialog's parameters as command-line options. One table holds each option's name, default, help
// and range, so every subcommand gives a name the same meaning and the same default.

#include <string>
#include <utility>
#include <vector>

#include "cli/Options.h"

namespace tessaly::cli {

struct Parameters {
  float harrisThreshold1 = 0, harrisThreshold2 = 0;
  int windowRadius = 0;
  float egDetectThreshold = 0;
  int lineSkip = 0, columnSkip = 0;
  float derivativeScale = 0;
  int filterDiameter = 0;
  float correlationThreshold = 0, epipolarDistance2 = 0;
  int searchRadius3 = 0;
  float egMatchThreshold = 0, weightRatio = 0, minGradient3 = 0;
  int neighborsConsidered = 0, consistentNeighbors = 0;
  float dispGradThreshold = 0;
};

// Which subcommand steps the options are for; a parameter belongs to every step that reads it.
enum ParameterGroup : unsigned {
  kDetectionParameters = 1u,
  kMatchingParameters = 2u,
  kFilterParameters = 4u,
};

void AddParameterOptions(Options& options, unsigned groups);

// All parameters, those of other groups at their defaults. A line skip, column skip or filter
// diameter outside 1 to 1000, or a derivative scale whose whole part is no int, is a UsageError.
Parameters ReadParameterOptions(const Options& options, unsigned groups);

// (name, value) of the parameters of the groups, in the dialog's field order, for reports.
std::vector<std::pair<std::string, double>> ParameterValues(const Parameters& parameters, unsigned groups);

}  // namespace tessaly::cli
