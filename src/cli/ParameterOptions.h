#pragma once
// The pipeline's parameters as command-line options, from the one parameter table, so every
// subcommand gives a name the same meaning and the same default.

#include "cli/Options.h"
#include "pipeline/ParameterTable.h"

namespace tessaly::cli {

void AddParameterOptions(Options& options, unsigned groups);

// All parameters, those of other groups at their defaults. A value outside the table's range (a line
// skip, column skip or filter diameter outside 1 to 1000, a derivative scale whose whole part is no
// int) is a UsageError.
Parameters ReadParameterOptions(const Options& options, unsigned groups);

}  // namespace tessaly::cli
