#pragma once
// Input and output helpers shared by the subcommands: each failure becomes an InputError that names
// the file and the problem.

#include <string>

#include "imaging/ImageBuffer.h"
#include "workspace/FeaturePoint.h"

namespace tessaly::cli {

GrayImage LoadImageOrThrow(const std::string& path);
void WriteFeaturePointsOrThrow(const std::string& path, const FeaturePointList& points);

}  // namespace tessaly::cli
