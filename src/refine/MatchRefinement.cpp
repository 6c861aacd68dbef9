#include "refine/MatchRefinement.h"

#include "imaging/ParallelChunks.h"
#include "refine/CoarseAlignment.h"
#include "refine/FeatureRefinement.h"
#include "refine/HalfResolutionRetry.h"

namespace tessaly {

namespace {

// Images 2 and 3 where the full resolution could not place x1's window, at half resolution.
void RetryAtHalfResolution(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3, const Match& match,
                           const RefinementParameters& parameters, const WindowTemplate& window,
                           std::optional<WindowPlacement>& in2, std::optional<WindowPlacement>& in3) {
  if ((in2 && in3) || !parameters.halfResolutionRetry) return;
  const HalfResolutionRetry retry(image1, match.x[0], match.y[0], parameters.windowRadius, parameters.method);
  if (!retry.Valid()) return;
  if (!in2) in2 = retry.Locate(image2, match.x[1], match.y[1], window);
  if (in2 && !in3) in3 = retry.Locate(image3, match.x[2], match.y[2], window);
}

// The record's refinement from where x1's window was found in images 2 and 3; false (and `out` the
// integer record) without them.
bool Finish(const GrayImage& image1, const Match& match, const RefinementParameters& parameters,
            const std::optional<WindowPlacement>& in2, const std::optional<WindowPlacement>& in3, SubpixelMatch& out) {
  out = SubpixelMatch(match);
  if (!in2 || !in3) return false;
  // A feature without a sub-pixel peak stays at its pixel; x2 and x3 are matched to that pixel's window.
  // The feature's offset from its pixel is carried through each window's warp: under foreshortening the
  // same offset in image 1 is a different one in the other views.
  const SubpixelOffset feature = parameters.refineFeature
                                     ? RefineFeaturePoint(image1, match.x[0], match.y[0]).value_or(SubpixelOffset{})
                                     : SubpixelOffset{};
  const SubpixelOffset to2 = in2->Carry(feature), to3 = in3->Carry(feature);
  out.x[0] += feature.dx;
  out.y[0] += feature.dy;
  out.x[1] += to2.dx;
  out.y[1] += to2.dy;
  out.x[2] += to3.dx;
  out.y[2] += to3.dy;
  return true;
}

// Two records at once: the same results as RefineMatch of each, their alignments side by side.
void RefineTwo(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3, const Match* match,
               const RefinementParameters& parameters, SubpixelMatch* out, char* refined) {
  const WindowTemplate first(image1, match[0].x[0], match[0].y[0], parameters.windowRadius, parameters.method);
  const WindowTemplate second(image1, match[1].x[0], match[1].y[0], parameters.windowRadius, parameters.method);
  WindowTemplate::BothImages where[2];
  for (int i = 0; i < 2; ++i) {
    where[i].image2 = &image2;
    where[i].x2 = match[i].x[1];
    where[i].y2 = match[i].y[1];
    where[i].image3 = &image3;
    where[i].x3 = match[i].x[2];
    where[i].y3 = match[i].y[2];
  }
  WindowTemplate::LocateBothForTwo(first, where[0], second, where[1]);
  for (int i = 0; i < 2; ++i) {
    RetryAtHalfResolution(image1, image2, image3, match[i], parameters, i == 0 ? first : second, where[i].in2,
                          where[i].in3);
    refined[i] = Finish(image1, match[i], parameters, where[i].in2, where[i].in3, out[i]) ? 1 : 0;
  }
}

// The record with its windows placed on block averages of parameters.scale pixels square.
bool RefineOnBlocks(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3, const Match& match,
                    const RefinementParameters& parameters, SubpixelMatch& out) {
  const CoarseWindow window(image1, match.x[0], match.y[0], parameters.windowRadius, parameters.method,
                            parameters.scale);
  std::optional<WindowPlacement> in2, in3;
  in2 = window.Locate(image2, match.x[1], match.y[1]);
  if (in2) in3 = window.Locate(image3, match.x[2], match.y[2]);
  return Finish(image1, match, parameters, in2, in3, out);
}

}  // namespace

bool RefineMatch(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3, const Match& match,
                 const RefinementParameters& parameters, SubpixelMatch& out) {
  if (parameters.scale > 1) return RefineOnBlocks(image1, image2, image3, match, parameters, out);
  const WindowTemplate window(image1, match.x[0], match.y[0], parameters.windowRadius, parameters.method);
  std::optional<WindowPlacement> in2, in3;
  window.LocateBoth(image2, match.x[1], match.y[1], image3, match.x[2], match.y[2], in2, in3);
  RetryAtHalfResolution(image1, image2, image3, match, parameters, window, in2, in3);
  return Finish(image1, match, parameters, in2, in3, out);
}

RefinementResult RefineMatches(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                               const std::vector<Match>& matches, const RefinementParameters& parameters) {
  RefinementResult result;
  const int count = static_cast<int>(matches.size());
  result.matches.resize(matches.size());
  std::vector<char> refined(matches.size(), 0);
  ParallelChunks(count, ChunkCount(count, 256), [&](int, int, int begin, int end) {
    int k = begin;
    for (; parameters.scale == 1 && k + 1 < end; k += 2) {
      RefineTwo(image1, image2, image3, &matches[k], parameters, &result.matches[k], &refined[k]);
    }
    for (; k < end; ++k) {
      refined[k] = RefineMatch(image1, image2, image3, matches[k], parameters, result.matches[k]) ? 1 : 0;
    }
  });
  result.refined.assign(refined.begin(), refined.end());
  for (char r : refined) result.failed += r ? 0 : 1;
  return result;
}

}  // namespace tessaly
