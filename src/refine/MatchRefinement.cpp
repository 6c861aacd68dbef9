#include "refine/MatchRefinement.h"

#include "imaging/ParallelChunks.h"
#include "refine/FeatureRefinement.h"

namespace tessaly {

bool RefineMatch(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3, const Match& match,
                 const RefinementParameters& parameters, SubpixelMatch& out) {
  out = SubpixelMatch(match);
  const WindowTemplate window(image1, match.x[0], match.y[0], parameters.windowRadius, parameters.method);
  if (!window.Valid()) return false;
  std::optional<SubpixelOffset> in2, in3;
  window.LocateBoth(image2, match.x[1], match.y[1], image3, match.x[2], match.y[2], in2, in3);
  if (!in2 || !in3) return false;
  // A feature without a sub-pixel peak stays at its pixel; x2 and x3 are matched to that pixel's window.
  const SubpixelOffset feature = parameters.refineFeature
                                     ? RefineFeaturePoint(image1, match.x[0], match.y[0]).value_or(SubpixelOffset{})
                                     : SubpixelOffset{};
  out.x[0] += feature.dx;
  out.y[0] += feature.dy;
  out.x[1] += in2->dx + feature.dx;
  out.y[1] += in2->dy + feature.dy;
  out.x[2] += in3->dx + feature.dx;
  out.y[2] += in3->dy + feature.dy;
  return true;
}

RefinementResult RefineMatches(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                               const std::vector<Match>& matches, const RefinementParameters& parameters) {
  RefinementResult result;
  const int count = static_cast<int>(matches.size());
  result.matches.resize(matches.size());
  std::vector<char> refined(matches.size(), 0);
  ParallelChunks(count, ChunkCount(count, 256), [&](int, int, int begin, int end) {
    for (int k = begin; k < end; ++k) {
      refined[k] = RefineMatch(image1, image2, image3, matches[k], parameters, result.matches[k]) ? 1 : 0;
    }
  });
  result.refined.assign(refined.begin(), refined.end());
  for (char r : refined) result.failed += r ? 0 : 1;
  return result;
}

}  // namespace tessaly
