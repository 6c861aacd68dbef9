#pragma once
// The histogram of the match errors in images 2 and 3, drawn as a chart with OpenCV.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "evaluation/MatchEvaluation.h"

namespace tessaly {

struct ErrorHistogram {
  double binWidth = 0;          // pixels
  std::vector<int> image2;      // count per bin; the last bin also holds everything beyond the range
  std::vector<int> image3;
  int unknown = 0;              // matches without an error (no truth there)
};

// Counts the known errors in `bins` bins of equal width covering 0..upper; an error of exactly a bin's
// upper edge falls into the next bin, and errors at or beyond upper (infinite ones too) into the last.
ErrorHistogram CountErrors(const std::vector<MatchError>& errors, double upper, int bins);

// A colour chart (BGR, 900 x 520): the bars of images 2 and 3 side by side per bin over 0 to twice the
// tolerance (4 pixels when the tolerance is 0), the tolerance as a dashed line, the medians in the
// legend. The summary gives the title's counts and the medians.
cv::Mat DrawErrorHistogram(const std::vector<MatchError>& errors, const EvaluationSummary& summary);

}  // namespace tessaly
