#pragma once
// Corner detection by count: the threshold that keeps the N strongest corners of a response image.

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "imaging/FeaturePoint.h"
#include "imaging/ImageBuffer.h"

namespace tessaly {

// How one image's corners are selected: above a given threshold, or the `count` strongest.
struct CornerSelection {
  float threshold = 2;
  std::optional<std::int64_t> count;  // when set, the threshold is chosen from it
};

// What a detection by count chose for one image.
struct CornerCountChoice {
  float threshold = 0;  // a plain threshold that selects the same points
  // The weakest kept response (infinity when none is kept): every threshold from `threshold` up to
  // just below it selects the same points.
  float weakestKept = std::numeric_limits<float>::infinity();
};

// The corners of a detection with threshold t are the strict 3x3 local maxima inside the border whose
// response is above t. This picks t as the response of the (count + 1)-th strongest of those maxima,
// so the `count` strongest are kept; the comparison stays strict, so maxima that tie with the
// (count + 1)-th at the cut are dropped with it and fewer than `count` may remain. With count at or
// above the number of maxima, t lies just below the weakest maximum and all are kept (0 when there is
// none); count 0 keeps none. `points` receives exactly what ExtractLocalMaxima(response, t, border)
// gives, in raster order. The maxima are found in one scan with their responses and ranked by a
// partial selection, not a sort.
CornerCountChoice ExtractStrongestMaxima(const FloatImage& response, std::int64_t count, int border,
                                         FeaturePointList& points);

// A strict local maximum of a response and its value.
struct LocalMaximum {
  int x, y;
  float value;
};

// The selection of ExtractStrongestMaxima from the strict local maxima of a response (lists that,
// joined in order, hold every maximum inside the border in raster order, threshold not applied).
CornerCountChoice SelectStrongestMaxima(const std::vector<std::vector<LocalMaximum>>& maxima, std::int64_t count,
                                        FeaturePointList& points);

// round(perMegapixel * width * height / 10^6), clamped to 0 .. INT32_MAX; a value that is not a
// number or is negative gives 0.
std::int64_t CornerCountForImage(double perMegapixel, int width, int height);

}  // namespace tessaly
