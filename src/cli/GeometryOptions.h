#pragma once
// The geometry options shared by the subcommands: --fm F.FM --tm T.TM [--no-pvt], or --cameras P1 P2 P3.

#include <optional>

#include "cli/Options.h"
#include "files/GeometryFiles.h"

namespace tessaly::cli {

void AddGeometryOptions(Options& options);
// The geometry the options name, or nothing if none was given and it is not required.
// Throws UsageError for an incomplete or conflicting set, InputError for a bad file.
std::optional<Geometry> ReadGeometryOptions(const Options& options, bool required);

}  // namespace tessaly::cli
