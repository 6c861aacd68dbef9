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

// UsageError for an unreadable value; the rules of CheckCornerCounts (a negative count, both forms, a
// count with the --harris-threshold of its image) as its RequestError.
CornerCountRequest ReadCornerCountOptions(const Options& options);

}  // namespace tessaly::cli
