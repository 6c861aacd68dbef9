#pragma once
// --corners-per-megapixel and --max-corners1/2: the Harris detection keeps a number of corners per
// image instead of those above a fixed threshold.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/Options.h"
#include "cli/ParameterOptions.h"
#include "pipeline/CornerCounts.h"

namespace tessaly::cli {

void AddCornerCountOptions(Options& options);

// UsageError for a negative or unreadable value, for --corners-per-megapixel together with
// --max-corners1/2, and for a count together with the --harris-threshold of the same image.
CornerCountRequest ReadCornerCountOptions(const Options& options);

// UsageError when counts are asked for with a detector that has no Harris part.
void CheckCornerCountDetector(const CornerCountRequest& request, const std::string& detector);

}  // namespace tessaly::cli
