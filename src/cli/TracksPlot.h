#pragma once
// tracks.png: the histogram of track lengths (views per track) above the distribution of the per-track
// RMS reprojection error, drawn with OpenCV.

#include <string>

#include "evaluation/TrackEvaluation.h"

namespace tessaly::cli {

// Throws InputError naming the file when the picture cannot be written.
void WriteTracksPlot(const std::string& path, const TrackScores& scores);

}  // namespace tessaly::cli
