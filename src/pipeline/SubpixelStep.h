#pragma once
// The sub-pixel refinement of a triplet's finished matches, as every face asks for it: a method and a
// scale (or the scale chosen from the images), and optionally the refined points moved onto F and T.

#include <optional>
#include <vector>

#include "imaging/ImageBuffer.h"
#include "matching/Matches.h"
#include "refine/GeometricConsistency.h"
#include "refine/MatchRefinement.h"
#include "refine/ScaleChoice.h"

namespace tessaly {

struct SubpixelRequest {
  RefinementParameters parameters;  // scale RefinementParameters::kChosenScale: chosen from the images
  bool consistent = false;          // move the refined matches onto the matches' F and T
};

struct SubpixelCounts {
  int refined = 0;
  int failed = 0;  // records that kept their integer position
  std::optional<ConsistencyReport> consistency;  // when asked to be consistent
  std::optional<ScaleChoice> scaleChoice;        // when the scale was chosen
};

struct RefinedOutput {
  std::vector<SubpixelMatch> matches;  // one per record, in record order
  SubpixelCounts counts;
};

// Refines every record of `matches` (with their F and T for a chosen scale and for consistency).
RefinedOutput RefineFinishedMatches(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                                    const Matches& matches, const SubpixelRequest& request);

}  // namespace tessaly
