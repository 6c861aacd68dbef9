#pragma once
// The three views side by side with a line joining the points of each match: the picture people know
// from OpenCV's drawMatches, for three views. Beside the result windows' pictures, never instead of
// them. It is made to be looked at: it fits a screen, draws an even sample of a large match set, and
// says under the views what it shows.

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "evaluation/MatchEvaluation.h"
#include "imaging/ImageBuffer.h"
#include "matching/Match.h"

namespace tessaly {

struct MontageOptions {
  int maxWidth = 4096;            // the views are scaled down together to fit (never enlarged); >= 16
  std::size_t maxMatches = 1000;  // beyond this many, an even subset (ChooseMontageMatches); >= 1
  double tolerance = 2;           // pixels: the colour scale with errors
};

// The matches a montage draws, as ascending indices: all of them when there are at most maxMatches;
// else one per occupied cell of a square grid over image 1 (width1 x height1; x1 outside is taken at
// the nearest edge), with the smallest whole-pixel cell side found by bisection whose occupied cells
// number at most maxMatches, and in each cell the match whose x1 is nearest the cell's centre (the
// earlier on a tie). The choice reads only the x1 of the matches and their order, never their errors:
// the same matches every run, and a fair sample of the errors. cellSide receives the side (0 when
// every match is drawn).
std::vector<std::size_t> ChooseMontageMatches(const std::vector<Match>& matches, int width1, int height1,
                                              std::size_t maxMatches, int* cellSide = nullptr);

struct MatchMontage {
  cv::Mat picture;  // BGR
  std::size_t drawn = 0;
  std::size_t total = 0;
  double scale = 1;                  // of the views in the picture
  std::vector<std::string> caption;  // the lines written under the views, in order
};

// A colour picture: images 1, 2, 3 from left to right, scaled by one factor so that the picture is at
// most options.maxWidth wide, top-aligned on a black ground; for every chosen match a line
// x1 -> x2 -> x3, half transparent so that the views show through, and a small circle at each point,
// drawn in the order of the match list. Without errors each match has a colour of its own; with errors
// (one per match) the colour tells the larger of its two errors: green up to half the tolerance, yellow
// at the tolerance, red from twice the tolerance, gray when unknown. Under the views a caption says how
// many of how many matches are drawn and how they were chosen, the scale, and with errors the share
// within the tolerance and the median errors of all the matches and of those drawn, above a bar that
// shows the colour scale.
MatchMontage DrawMatchMontage(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                              const std::vector<Match>& matches, const std::vector<MatchError>* errors = nullptr,
                              const MontageOptions& options = {});

// The colour (BGR) of an error against a tolerance, as in the montage.
cv::Scalar ErrorColour(const MatchError& error, double tolerance);

}  // namespace tessaly
