/*
 * Refines the whole record set once per candidate scale and keeps the result whose refined triples
 * lie nearest to consistency with F and T. MedianDistance reduces each run to one number, and the
 * loop compares it with the best so far.
 */
#include "refine/ScaleChoice.h"

#include <algorithm>
#include <cmath>

#include "refine/GeometricConsistency.h"

namespace tessaly {

namespace {

// Only records refined at this scale and with defined residuals count; failures do not raise the
// median.
std::optional<double> MedianDistance(const RefinementResult& result, const ConsistencyGeometry& geometry) {
  std::vector<double> distances;
  for (size_t k = 0; k < result.matches.size(); ++k) {
    if (!result.refined[k]) continue;
    const SubpixelMatch& m = result.matches[k];
    const double point[6] = {m.x[0], m.y[0], m.x[1], m.y[1], m.x[2], m.y[2]};
    const std::optional<std::array<double, 3>> r = geometry.Residuals(point);
    if (r) distances.push_back(std::sqrt((*r)[0] * (*r)[0] + (*r)[1] * (*r)[1] + (*r)[2] * (*r)[2]));
  }
  if (distances.empty()) return std::nullopt;
  // For an even count this is the upper of the two middle values: of four distances, the third
  // smallest.
  const auto middle = distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2);
  std::nth_element(distances.begin(), middle, distances.end());
  return *middle;
}

// A coarser scale is kept only where it comes at least a tenth nearer to consistency: where two are
// about even the finer one keeps the more precise positions of sharp images.
constexpr double kCoarserMargin = 0.9;

}  // namespace

ScaledRefinement RefineAtChosenScale(const GrayImage& image1, const GrayImage& image2, const GrayImage& image3,
                                const std::vector<Match>& matches, const RefinementParameters& parameters,
                                const std::array<float, 9>& F, const std::array<float, 27>& T) {
  const ConsistencyGeometry geometry(F, T);
  ScaledRefinement chosen;
  std::array<std::optional<double>, 3>& medians = chosen.choice.medians;
  std::optional<double> best;
  for (size_t c = 0; c < std::size(kScaleCandidates); ++c) {
    RefinementParameters at = parameters;
    at.scale = kScaleCandidates[c];
    RefinementResult result = RefineMatches(image1, image2, image3, matches, at);
    medians[c] = MedianDistance(result, geometry);
    // The first candidate is stored even without a median, so a result always exists; the first
    // measurable one then replaces it. With a best of 1.0, a median of 0.95 is refused and 0.85
    // taken, after which the next must be below 0.765.
    if (c == 0 || (medians[c] && (!best || *medians[c] < kCoarserMargin * *best))) {
      if (medians[c]) best = medians[c];
      chosen.choice.scale = at.scale;
      chosen.result = std::move(result);
    }
  }
  return chosen;
}

}  // namespace tessaly
