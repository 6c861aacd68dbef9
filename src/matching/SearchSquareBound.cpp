// Each position's window is read one row at a time as sixteen pixels widened to 16 bits (the pixels
// past the side meet the zero columns of the other window), one multiply-add a row for the cross sum;
// the windows' sums and sums of squares slide over the block.

#include "matching/SearchSquareBound.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "matching/IntegerLanes.h"

namespace tessaly {

bool SquareCoefficientsAvailable(int r) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && r >= 0 && 2 * r + 1 <= 16;
}

WindowRows::WindowRows(const std::int16_t* pixels, int r) {
  const int side = 2 * r + 1;
  std::fill(std::begin(m_rows), std::end(m_rows), std::int16_t{0});
  for (int j = 0; j < side; ++j) std::copy(pixels + j * side, pixels + (j + 1) * side, m_rows + 16 * j);
}

namespace {

// The cross sums of the window with the windows at `count` (up to 4) positions of one row, the first
// at column i.
__attribute__((target("avx2"))) void CrossSumsOfRow(const __m256i* window, int side, const std::uint8_t* const* row,
                                                     int i, int count, std::int32_t out[4]) {
  __m256i sums[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  for (int dy = 0; dy < side; ++dy) {
    const std::uint8_t* at = row[dy] + i;
    for (int l = 0; l < count; ++l) {
      const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + l)));
      sums[l] = _mm256_add_epi32(sums[l], _mm256_madd_epi16(v, window[dy]));
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), SumLanes4(sums[0], sums[1], sums[2], sums[3]));
}

__attribute__((target("avx2"))) void CoefficientsOfRows(const std::int16_t* windowRows, int side,
                                                         const IntegerWindowSums& sums, const std::uint8_t* const* row,
                                                         int columns, int rows, double* coefficients) {
  const __m256i* window = reinterpret_cast<const __m256i*>(windowRows);
  const int area = side * side;
  const size_t width = static_cast<size_t>(columns) + static_cast<size_t>(side) - 1;
  // Exact window sums and sums of squares: column sums slid down the rows, windows along each row.
  thread_local std::vector<std::int32_t> columns2;
  if (columns2.size() < 2 * width) columns2.resize(2 * width);
  std::int32_t* __restrict columnSums = columns2.data();
  std::int32_t* __restrict columnSquares = columns2.data() + width;
  {
    const std::uint8_t* __restrict first = row[0];
    for (size_t x = 0; x < width; ++x) {
      const std::int32_t v = first[x];
      columnSums[x] = v;
      columnSquares[x] = v * v;
    }
  }
  for (int dy = 1; dy < side; ++dy) {
    const std::uint8_t* __restrict next = row[dy];
    for (size_t x = 0; x < width; ++x) {
      const std::int32_t v = next[x];
      columnSums[x] += v;
      columnSquares[x] += v * v;
    }
  }
  for (int j = 0; j < rows; ++j) {
    if (j > 0) {
      const std::uint8_t* __restrict entering = row[j + side - 1];
      const std::uint8_t* __restrict leaving = row[j - 1];
      for (size_t x = 0; x < width; ++x) {
        const std::int32_t in = entering[x], out = leaving[x];
        columnSums[x] += in - out;
        columnSquares[x] += in * in - out * out;
      }
    }
    std::int64_t sum = 0, squares = 0;
    for (int x = 0; x < side; ++x) {
      sum += columnSums[x];
      squares += columnSquares[x];
    }
    for (int i = 0; i < columns; i += 4) {
      const int count = std::min(4, columns - i);
      std::int32_t cross[4];
      CrossSumsOfRow(window, side, row + j, i, count, cross);
      for (int l = 0; l < count; ++l) {
        const int at = i + l;
        if (at > 0) {
          sum += columnSums[at + side - 1] - columnSums[at - 1];
          squares += columnSquares[at + side - 1] - columnSquares[at - 1];
        }
        coefficients[j * columns + at] = CorrelationCoefficient(cross[l], area, sums, WindowSums(sum, squares, area));
      }
    }
  }
}

}  // namespace

void SquareCoefficients(const WindowRows& window, const IntegerWindowSums& sums, const GrayImage& image, int left,
                        int top, int columns, int rows, int r, double* coefficients) {
  const int side = 2 * r + 1;
  const size_t width = static_cast<size_t>(columns) + 2 * static_cast<size_t>(r);
  const size_t readRows = static_cast<size_t>(rows) + 2 * static_cast<size_t>(r);
  // A row is read in place when its sixteen-byte reads stay inside the image's memory, else from a copy
  // with spare bytes (only the bottom rows of a narrow image). What lies past the window meets zero
  // columns of the other window, so it needs no value.
  const size_t end = static_cast<size_t>(image.Stride()) * static_cast<size_t>(image.Height());
  thread_local std::vector<const std::uint8_t*> row;
  thread_local std::vector<std::uint8_t> copies;
  row.resize(readRows);
  if (copies.size() < readRows * (width + 16)) copies.resize(readRows * (width + 16));
  for (size_t y = 0; y < readRows; ++y) {
    const int imageRow = top - r + static_cast<int>(y);
    const std::uint8_t* at = image.Row(imageRow) + (left - r);
    const size_t lastRead = static_cast<size_t>(imageRow) * static_cast<size_t>(image.Stride()) +
                            static_cast<size_t>(left - r) + (static_cast<size_t>(columns) - 1) + 15;
    if (lastRead < end) {
      row[y] = at;
    } else {
      std::uint8_t* copy = copies.data() + y * (width + 16);
      std::memcpy(copy, at, width);
      row[y] = copy;
    }
  }
  CoefficientsOfRows(window.Rows(), side, sums, row.data(), columns, rows, coefficients);
}

}  // namespace tessaly
