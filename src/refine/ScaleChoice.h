#pragma once
// The block size of the refinement's windows (RefinementParameters::scale) chosen from the records
// themselves: the records are refined at each of the scales 1, 2 and 4, and the scale kept is the one
// whose refined records lie nearest to consistency with F and T, by the median over them of the
// distance of a triple from it (the epipolar distance of x2 and x3's distance from the transfer of
// (x1, x2), in pixels). With F and T right, what remains of that distance is the error of the
// positions; on images whose detail is coarser than their pixels the larger blocks give the smaller one.

#include <array>
#include <optional>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "matching/Match.h"
#include "refine/MatchRefinement.h"

namespace tessaly {

constexpr int kScaleCandidates[] = {1, 2, 4};

struct ScaleChoice {
  int scale = 1;
  // For each candidate in turn: the median distance from consistency of its refined records, none where
  // it refined none (or the transfer was undefined for all).
  std::array<std::optional<double>, 3> medians;
};

struct ScaledRefinement {
  RefinementResult result;  // at the chosen scale
  ScaleChoice choice;
};

// RefineMatches at every candidate scale (parameters.scale is ignored), keeping the finest scale unless
// a coarser one's median is at least a tenth smaller than that of the scale kept so far; scale 1 where
// no candidate refined a record.
ScaledRefinement RefineAtChosenScale(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                                const std::vector<Match>& matches, const RefinementParameters& parameters,
                                const std::array<float, 9>& F, const std::array<float, 27>& T);

}  // namespace tessaly
