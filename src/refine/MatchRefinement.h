#pragma once
// Sub-pixel refinement of finished three-view matches: a step after matching and filtering that leaves
// the integer records as they are and gives, for each, the same match to sub-pixel.
//
// For each record: x1 moves to the sub-pixel position of its feature (RefineFeaturePoint); x2 and x3
// move to where x1's window sits in images 2 and 3 (WindowTemplate::Locate, starting at the record's
// pixels), and then by x1's own offset carried through each window's warp, so that the three points
// still show the same scene point. A record whose window leaves an image, has no contrast, finds no
// peak or would move x2 or x3 by more than a pixel is looked for once more at half resolution
// (HalfResolutionRetry); where that fails too it keeps its integer position and is counted as failed.

#include <vector>

#include "imaging/ImageBuffer.h"
#include "matching/Match.h"
#include "refine/SubpixelMatch.h"
#include "refine/WindowAlignment.h"

namespace tessaly {

struct RefinementParameters {
  int windowRadius = 4;  // the correlation matcher's window radius
  AlignmentMethod method = AlignmentMethod::Alignment;
  bool refineFeature = true;  // false keeps x1 at its pixel
  bool halfResolutionRetry = true;  // false: a window the full resolution cannot place fails the record
  // 1: windows placed at full resolution. 2 or 4: on block averages of that many pixels square
  // (CoarseWindow), for images whose detail is coarser than their pixels; no retry. kChosenScale asks
  // the caller to choose one by the records' consistency with F and T (RefineAtChosenScale);
  // RefineMatches itself takes it as 1.
  int scale = 1;
  static constexpr int kChosenScale = 0;
};

struct RefinementResult {
  std::vector<SubpixelMatch> matches;  // one per record, in record order
  std::vector<bool> refined;           // false where the record kept its integer position
  int failed = 0;
};

// Refines one record; false (and `out` the integer record) when it fails.
bool RefineMatch(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3, const Match& match,
                 const RefinementParameters& parameters, SubpixelMatch& out);

// Every record, on all cores; the result does not depend on the number of cores.
RefinementResult RefineMatches(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                               const std::vector<Match>& matches, const RefinementParameters& parameters);

}  // namespace tessaly
