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
// One line on stderr: "tessaly-cli: warning: <text>". Counted for --strict.
void Warn(const std::string& text);
// A warning about the result (F and T that disagree, too few points, ...): "warning: <text>" on stderr.
// Counted for --strict.
void PrintWarning(const std::string& text);
// The warnings printed so far by this process.
int WarningCount();

// --strict (run, match, detect, tracks): any warning makes the exit code 3, so that a script stops on a
// result that cannot be right. Read with ReadStrictOption after parsing.
class Options;
void AddStrictOption(Options& options);
void ReadStrictOption(const Options& options);
// Whether the command asked for --strict.
bool StrictAsked();

}  // namespace tessaly::cli
