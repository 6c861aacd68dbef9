#pragma once
// The exact correlation coefficients (see CorrelationBound.h) of one window against the windows at
// every position of a block of the image-3 search square, from integer sums formed eight lanes at a
// time. Only the few positions that can hold the best float score then need it.

#include <cstdint>

#include "imaging/ImageBuffer.h"
#include "matching/CorrelationBound.h"

namespace tessaly {

// Whether this processor and the window radius r allow SquareCoefficients: AVX2, sides up to 16.
bool SquareCoefficientsAvailable(int r);

// The window of radius r whose 16-bit pixels are `pixels` (row by row, as IntegerWindow writes them)
// laid out as 2r + 1 rows of 16 values, zero past the side, for SquareCoefficients.
class WindowRows {
 public:
  WindowRows(const std::int16_t* pixels, int r);
  const std::int16_t* Rows() const { return m_rows; }

 private:
  alignas(32) std::int16_t m_rows[16 * 16];
};

// coefficients[j * columns + i] = the coefficient of the window (with sums `sums`) and the window of
// radius r around (left + i, top + j) in `image`, which lies inside it; columns * rows positions.
void SquareCoefficients(const WindowRows& window, const IntegerWindowSums& sums, const GrayImage& image, int left,
                        int top, int columns, int rows, int r, double* coefficients);

}  // namespace tessaly
