#pragma once
// Input and output helpers shared by the subcommands: each failure becomes an InputError that names
// the file and the problem.

#include <string>

#include "imaging/ImageBuffer.h"
#include "imaging/FeaturePoint.h"
#include "pipeline/OutputFolder.h"  // RemoveFileOrThrow, which the commands that rewrite a folder use

namespace tessaly::cli {

// The image as gray; a file cut short gives a warning, one that cannot be read an InputError.
GrayImage LoadImageOrThrow(const std::string& path);
void WriteFeaturePointsOrThrow(const std::string& path, const FeaturePointList& points);
// The points of a feature point file that lie at least windowRadius inside the image. A file that
// cannot be read to its end is refused rather than used in part.
// Points at a position read before are dropped, with a warning counting them.
FeaturePointList ReadFeaturePointsOrThrow(const std::string& path, const GrayImage& image, int windowRadius);
// One line on stderr: "tessaly-cli: warning: <text>".
void Warn(const std::string& text);

}  // namespace tessaly::cli
