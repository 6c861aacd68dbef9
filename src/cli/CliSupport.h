#pragma once
// Input and output helpers shared by the subcommands: each failure becomes an InputError that names
// the file and the problem.

#include <string>

#include "imaging/ImageBuffer.h"
#include "imaging/FeaturePoint.h"

namespace tessaly::cli {

GrayImage LoadImageOrThrow(const std::string& path);
void WriteFeaturePointsOrThrow(const std::string& path, const FeaturePointList& points);
// The points of a feature point file that lie at least windowRadius inside the image. A file that
// cannot be read to its end is refused rather than used in part.
FeaturePointList ReadFeaturePointsOrThrow(const std::string& path, const GrayImage& image, int windowRadius);

}  // namespace tessaly::cli
