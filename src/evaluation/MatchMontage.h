#pragma once
// The three views side by side with a coloured line joining the points of each match: the picture
// people know from OpenCV's drawMatches, for three views. Beside the result windows' pictures, never
// instead of them.

#include <vector>

#include <opencv2/core.hpp>

#include "evaluation/MatchEvaluation.h"
#include "imaging/ImageBuffer.h"
#include "matching/Match.h"

namespace tessaly {

// A colour picture (BGR): images 1, 2, 3 from left to right, top-aligned on a black ground; for every
// match a line x1 -> x2 -> x3 with a small circle at each point. Without errors each match has a colour
// of its own; with errors (one per match) the colour tells the larger of its two errors: green up to
// half the tolerance, yellow at the tolerance, red from twice the tolerance, gray when unknown, and a
// band under the images says so.
cv::Mat DrawMatchMontage(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                         const std::vector<Match>& matches, const std::vector<MatchError>* errors = nullptr,
                         double tolerance = 2);

// The colour (BGR) of an error against a tolerance, as in the montage.
cv::Scalar ErrorColour(const MatchError& error, double tolerance);

}  // namespace tessaly
