#include "detection/CornerCount.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "detection/CornerDetector.h"

namespace tessaly {

namespace {

// A first bound for the scan: a response level above which, judged from every 8th row, lie about 16
// pixels per wanted maximum (a corner's maximum brings some of its neighbours above it too). Scanning
// above it skips most pixels at their first comparison, as a plain detection does. Only speed depends
// on the guess: too high a bound finds too few maxima and the caller scans again with none.
float GuessLowerBound(const FloatImage& response, std::int64_t count, int border) {
  constexpr int kBins = 4096, kShift = 19, kRowStep = 8;
  std::vector<std::int64_t> bins(kBins, 0);
  const int W = response.Width(), H = response.Height();
  for (int y = border; y < H - border; y += kRowStep) {
    const float* row = response.Row(y);
    for (int x = border; x < W - border; ++x) {
      // A positive float's bit pattern grows with its value; zero, negatives and NaN are not counted.
      if (!(row[x] > 0.0f)) continue;
      std::uint32_t bits;
      std::memcpy(&bits, &row[x], sizeof bits);
      ++bins[std::min<std::uint32_t>(bits >> kShift, kBins - 1)];
    }
  }
  const std::int64_t wanted = 16 * (count + 1);
  std::int64_t above = 0;
  for (int b = kBins - 1; b > 0; --b) {
    above += kRowStep * bins[static_cast<size_t>(b)];
    if (above >= wanted) {
      const std::uint32_t edge = static_cast<std::uint32_t>(b) << kShift;
      float bound;
      std::memcpy(&bound, &edge, sizeof bound);
      return std::nextafter(bound, 0.0f);  // the bin's own lowest value passes "v > bound"
    }
  }
  return std::numeric_limits<float>::lowest();
}

}  // namespace

CornerCountChoice ExtractStrongestMaxima(const FloatImage& response, std::int64_t count, int border,
                                         FeaturePointList& points) {
  count = std::max<std::int64_t>(count, 0);
  border = std::max(border, 1);
  // The strict local maxima above a first bound. The maximum test does not depend on the threshold, so
  // when more than `count` lie above the bound, the strongest count + 1 of all maxima are among them;
  // otherwise every maximum is taken (any finite response passes "v > lowest"; NaN never does).
  // Keeping those above the chosen threshold, in raster order, then gives the list of a plain detection.
  const float lowest = std::numeric_limits<float>::lowest();
  ExtractLocalMaxima(response, GuessLowerBound(response, count, border), border, points);
  if (points.Count() <= count) ExtractLocalMaxima(response, lowest, border, points);
  CornerCountChoice choice;
  if (points.Empty()) return choice;
  std::vector<float> values;
  values.reserve(static_cast<size_t>(points.Count()));
  for (const FeaturePoint& p : points) values.push_back(response.At(p.x, p.y));

  if (count >= points.Count()) {
    // Every maximum: just below the weakest.
    const float weakest = *std::min_element(values.begin(), values.end());
    choice.threshold = std::max(std::nextafter(weakest, -std::numeric_limits<float>::infinity()), lowest);
    choice.weakestKept = weakest;
    return choice;
  }
  // The (count + 1)-th strongest: index `count` in descending order.
  const auto cut = values.begin() + count;
  std::nth_element(values.begin(), cut, values.end(), std::greater<float>());
  choice.threshold = *cut;
  const float threshold = choice.threshold;
  for (auto v = values.begin(); v != cut; ++v) {
    if (*v > threshold) choice.weakestKept = std::min(choice.weakestKept, *v);
  }
  points.RemoveIf([&](const FeaturePoint& p) { return !(response.At(p.x, p.y) > threshold); });
  return choice;
}

std::int64_t CornerCountForImage(double perMegapixel, int width, int height) {
  const double n = std::round(perMegapixel * double(width) * double(height) / 1e6);
  if (!(n > 0)) return 0;
  return static_cast<std::int64_t>(std::min(n, double(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace tessaly
