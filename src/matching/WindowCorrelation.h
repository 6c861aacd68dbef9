#pragma once
// Square windows of radius r around a pixel and their normalised cross-correlation, in the exact
// single-precision arithmetic the correlation matcher uses. Every sum runs over the window row by row
// (dy outer, dx inner, each from -r to r), one term after the other, so a cached or interleaved form
// gives the same bits as a direct one.

#include <cmath>
#include <vector>

#include "imaging/ImageBuffer.h"

namespace tessaly {

struct WindowStatistics {
  float mean = 0.0f;        // exact integer sum of the pixels / pixel count, stored as a float
  float sumSquares = 0.0f;  // sum of (pixel - mean)^2, accumulated in float
};

// Whether the window of radius r (r >= 0) around (x, y) lies inside a width x height image.
inline bool WindowInside(int width, int height, int x, int y, int r) {
  return r >= 0 && x >= r && y >= r && static_cast<long long>(x) + r < width &&
         static_cast<long long>(y) + r < height;
}

// Preconditions for the functions below: the windows lie inside their images.
WindowStatistics ComputeWindowStatistics(const GrayImage& image, int x, int y, int r);
float WindowMean(const GrayImage& image, int x, int y, int r);

// The (2r + 1)^2 values pixel - mean, row by row: the window as the correlation sees it.
void ZeroMeanWindow(const GrayImage& image, int x, int y, int r, float mean, float* out);

// ComputeWindowStatistics and ZeroMeanWindow in one: fills `out` and returns the same statistics.
WindowStatistics ZeroMeanWindowWithStatistics(const GrayImage& image, int x, int y, int r, float* out);
// The same for four windows at once, around (x[l], y[l]) into out[l], l = 0 .. 3.
void ZeroMeanWindowsWithStatistics4(const GrayImage& image, const int x[4], const int y[4], int r, float* const out[4],
                                    WindowStatistics stats[4]);

// sum of a[k] * b[k], k = 0 .. count - 1, accumulated in float in that order.
inline float CrossSum(const float* a, const float* b, int count) {
  float sum = 0.0f;
  for (int k = 0; k < count; ++k) sum += a[k] * b[k];
  return sum;
}

// Four CrossSum(a, b[l], count) at once; each lane is the same sequence of float operations as a
// single CrossSum, interleaved so the processor overlaps them.
inline void CrossSum4(const float* a, const float* const b[4], int count, float out[4]) {
  float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
  const float *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
  for (int k = 0; k < count; ++k) {
    const float v = a[k];
    s0 += v * b0[k];
    s1 += v * b1[k];
    s2 += v * b2[k];
    s3 += v * b3[k];
  }
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  out[3] = s3;
}

// The correlation scores of one zero-mean window (with its sum of squares) against the windows of
// radius r around the positions (left + i, top + j), i < columns, j < rows, of `image`, each formed
// afresh; scores[j * columns + i] gets the same value as ZeroMeanWindowWithStatistics, CrossSum and
// CorrelationScore give one position at a time. At most kScoreBlock positions per call.
constexpr int kScoreBlock = 64;
void ScoresOfBlock(const float* window, float sumSquares, const GrayImage& image, int left, int top, int columns,
                   int rows, int r, float* scores);

// The same scores at `count` positions (x[k], y[k]) anywhere in `image`, into scores[k].
void ScoresAt(const float* window, float sumSquares, const GrayImage& image, const int* x, const int* y, int count,
              int r, float* scores);

// The correlation score from the cross sum and the two sums of squares. A window without contrast
// gives 0 / 0, a value that is not a number and passes no comparison.
inline float CorrelationScore(float crossSum, float sumSquaresA, float sumSquaresB) {
  return crossSum / std::sqrt(sumSquaresA * sumSquaresB);
}

}  // namespace tessaly
