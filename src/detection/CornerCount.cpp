#include "detection/CornerCount.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "detection/LocalMaximaScan.h"

namespace tessaly {

CornerCountChoice ExtractStrongestMaxima(const FloatImage& response, std::int64_t count, int border,
                                         FeaturePointList& points) {
  // Every strict local maximum with its response (any finite response passes "v > lowest"; NaN never
  // does). The scan costs what a scan at a threshold costs, and the values come with it, so the ranking
  // reads no pixel again.
  const std::vector<std::vector<LocalMaximum>> found =
      ScanLocalMaxima<LocalMaximum>(response, std::numeric_limits<float>::lowest(), border,
                                    [](int x, int y, float v) { return LocalMaximum{x, y, v}; });
  return SelectStrongestMaxima(found, count, points);
}

CornerCountChoice SelectStrongestMaxima(const std::vector<std::vector<LocalMaximum>>& found, std::int64_t count,
                                        FeaturePointList& points) {
  points.Clear();
  count = std::max<std::int64_t>(count, 0);
  const float lowest = std::numeric_limits<float>::lowest();
  std::vector<float> values;
  for (const std::vector<LocalMaximum>& part : found) {
    for (const LocalMaximum& m : part) values.push_back(m.value);
  }
  CornerCountChoice choice;
  if (values.empty()) return choice;

  float threshold;
  if (count >= static_cast<std::int64_t>(values.size())) {
    // Every maximum: just below the weakest.
    const float weakest = *std::min_element(values.begin(), values.end());
    threshold = std::max(std::nextafter(weakest, -std::numeric_limits<float>::infinity()), lowest);
    choice.weakestKept = weakest;
  } else {
    // The (count + 1)-th strongest, index `count` in descending order, by a partial selection.
    const auto cut = values.begin() + count;
    std::nth_element(values.begin(), cut, values.end(), std::greater<float>());
    threshold = *cut;
    for (auto v = values.begin(); v != cut; ++v) {
      if (*v > threshold) choice.weakestKept = std::min(choice.weakestKept, *v);
    }
  }
  choice.threshold = threshold;
  // The maxima above the threshold in raster order: the list of a plain detection at that threshold.
  points.Reserve(static_cast<int>(std::min<std::int64_t>(count, static_cast<std::int64_t>(values.size()))));
  for (const std::vector<LocalMaximum>& part : found) {
    for (const LocalMaximum& m : part) {
      if (m.value > threshold) points.Append(m.x, m.y);
    }
  }
  return choice;
}

std::int64_t CornerCountForImage(double perMegapixel, int width, int height) {
  const double n = std::round(perMegapixel * double(width) * double(height) / 1e6);
  if (!(n > 0)) return 0;
  return static_cast<std::int64_t>(std::min(n, double(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace tessaly
