#pragma once
// A window's pixels as 16-bit integers and its exact integer sums. From them the correlation
// coefficient of two windows follows to double precision, and the single-precision score that the
// matcher compares lies within CorrelationScoreErrorBound of it: a pair whose coefficient is below
// threshold - bound cannot pass the threshold and needs no single-precision score. (A window without
// contrast has no coefficient: its score is 0 / 0.)

#include <cmath>
#include <cstdint>
#include <limits>

#include "imaging/ImageBuffer.h"

namespace tessaly {

// Windows of more pixels are not bounded this way (their sums would leave the integer range used).
constexpr int kMaxBoundedWindowArea = 4096;

// 16-bit pixels kept per window: its area rounded up to whole 16-lane vectors, the rest zero.
inline int BoundedWindowLength(int area) { return (area + 15) / 16 * 16; }

// How far the single-precision score of two windows of `area` pixels (ComputeWindowStatistics,
// ZeroMeanWindow, CrossSum, CorrelationScore) can lie from their exact coefficient, area <=
// kMaxBoundedWindowArea. Every rounding of the float sums counts with its worst case, twice over.
inline double CorrelationScoreErrorBound(int area) { return (4.0 * area + 64.0) * 0x1p-24; }

struct IntegerWindowSums {
  std::int32_t sum = 0;        // of the pixels
  double inverseNorm = 0.0;    // 1 / sqrt(n * sum of squares - sum^2); 0 for a window without contrast
};

// The sums of a window of `area` pixels from its pixel sum and sum of squares.
inline IntegerWindowSums WindowSums(std::int64_t sum, std::int64_t squares, int area) {
  IntegerWindowSums sums;
  sums.sum = static_cast<std::int32_t>(sum);
  const std::int64_t spread = area * squares - sum * sum;
  sums.inverseNorm = spread > 0 ? 1.0 / std::sqrt(static_cast<double>(spread)) : 0.0;
  return sums;
}

// Writes the window of radius r around (x, y), row by row, as BoundedWindowLength(area) 16-bit values
// (zero past the area) and returns its sums. The window lies inside the image.
IntegerWindowSums IntegerWindow(const GrayImage& image, int x, int y, int r, std::int16_t* out);

// The sums of pixel products of window a with the windows b[l], l = 0 .. 3; length a multiple of 16.
// With AVX2 where the processor has it and `wide`, else in 128-bit lanes: the same sums.
void IntegerCrossSums4(const std::int16_t* a, const std::int16_t* const b[4], int length, std::int32_t out[4],
                       bool wide = true);
std::int32_t IntegerCrossSum(const std::int16_t* a, const std::int16_t* b, int length);

// The exact correlation coefficient (to double rounding) of two windows of `area` pixels. When either
// has no contrast the float score is 0 / 0, a value that passes no comparison: so is the result.
inline double CorrelationCoefficient(std::int32_t crossSum, int area, const IntegerWindowSums& a,
                                     const IntegerWindowSums& b) {
  if (a.inverseNorm == 0.0 || b.inverseNorm == 0.0) return std::numeric_limits<double>::quiet_NaN();
  const std::int64_t numerator = std::int64_t{area} * crossSum - std::int64_t{a.sum} * b.sum;
  return static_cast<double>(numerator) * a.inverseNorm * b.inverseNorm;
}

}  // namespace tessaly
