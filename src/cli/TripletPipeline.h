#pragma once
// The options that choose the detector, the matcher and the filter of one triplet ('run', 'tracks'),
// read into the pipeline's choice.

#include "cli/Options.h"
#include "cli/ParameterOptions.h"
#include "pipeline/TripletSteps.h"

namespace tessaly::cli {

// --detector, (with cornerFiles) --corners1/--corners2, --matcher, --filter, --no-filter. The parameter
// options are added apart (AddParameterOptions with kPipelineParameters), after the caller's own.
void AddPipelineOptions(Options& options, bool cornerFiles);
// Checks the combination (UsageError naming the options) and reads the parameters.
PipelineChoice ReadPipelineChoice(const Options& options);

}  // namespace tessaly::cli
