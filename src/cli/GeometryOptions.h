#pragma once
// The geometry options shared by the subcommands: --fm F.FM --tm T.TM [--no-pvt], or --cameras P1 P2 P3.

#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "files/GeometryFiles.h"

namespace tessaly::cli {

void AddGeometryOptions(Options& options);
// The geometry the options name, or nothing if none was given and it is not required.
// Throws UsageError for an incomplete or conflicting set, InputError for a bad file. A camera file that
// gives its image's size (a benchmark .camera file) must belong to an image of that size: with
// `imagePaths` (images 1, 2, 3) an InputError names both sizes otherwise.
std::optional<Geometry> ReadGeometryOptions(const Options& options, bool required,
                                            const std::vector<std::string>& imagePaths = {});

// The camera of a camera file; a file that gives its image's size (.camera) must belong to an image of
// that size (an empty imagePath checks nothing). InputError naming the file, or both sizes, otherwise.
ProjectionMatrix ReadCameraForImageOrThrow(const std::string& path, const std::string& imagePath);

}  // namespace tessaly::cli
