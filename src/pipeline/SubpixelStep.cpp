/*
 * Refines finished matches at a given scale or at one chosen from the images, counts the outcome,
 * and on request then makes the refined points consistent with the matches' geometry.
 */
#include "pipeline/SubpixelStep.h"

#include <utility>

namespace tessaly {

RefinedOutput RefineFinishedMatches(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                                    const Matches& matches, const SubpixelRequest& request) {
  const RefinementParameters& parameters = request.parameters;
  std::optional<ScaleChoice> choice;
  RefinementResult result;
  if (parameters.scale == RefinementParameters::kChosenScale) {
    ScaledRefinement chosen = RefineAtChosenScale(image1, image2, image3, matches.Records(), parameters,
                                                  matches.CopyFundamentalMatrix(), matches.TrifocalTensor());
    result = std::move(chosen.result);
    choice = chosen.choice;
  } else {
    result = RefineMatches(image1, image2, image3, matches.Records(), parameters);
  }
  // The size must be read before the return moves result.matches away: 500 records with 20 failed
  // count as 480 refined. consistency starts empty and is filled below only on request.
  SubpixelCounts counts{static_cast<int>(result.matches.size()) - result.failed, result.failed, std::nullopt,
                        std::move(choice)};
  if (request.consistent) {
    counts.consistency =
        MakeConsistent(result.matches, result.refined, matches.CopyFundamentalMatrix(), matches.TrifocalTensor());
  }
  return {std::move(result.matches), std::move(counts)};
}

}  // namespace tessaly
