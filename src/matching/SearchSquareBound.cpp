// Each position's window is read one row at a time as sixteen pixels widened to 16 bits (the pixels
// past the side are masked out or meet the zero columns of the other window), so three multiply-adds
// a row give the cross sum, the sum and the sum of squares.

#include "matching/SearchSquareBound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <immintrin.h>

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

__attribute__((target("avx2"))) inline std::int32_t SumLanes(__m256i v) {
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(s);
}

__attribute__((target("avx2"))) void CoefficientsOfRows(const std::int16_t* windowRows, int side,
                                                         const IntegerWindowSums& sums, const std::uint8_t* const* row,
                                                         int columns, int rows, double* coefficients) {
  const __m256i* window = reinterpret_cast<const __m256i*>(windowRows);
  alignas(32) std::int16_t maskLanes[16];
  for (int l = 0; l < 16; ++l) maskLanes[l] = l < side ? std::int16_t{-1} : std::int16_t{0};
  const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(maskLanes));
  const __m256i ones = _mm256_set1_epi16(1);
  const std::int64_t area = std::int64_t{side} * side;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      __m256i cross = _mm256_setzero_si256(), sum = cross, squares = cross;
      for (int dy = 0; dy < side; ++dy) {
        const std::uint8_t* at = row[j + dy] + i;
        const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
        const __m256i inside = _mm256_and_si256(v, mask);
        cross = _mm256_add_epi32(cross, _mm256_madd_epi16(v, window[dy]));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(inside, ones));
        squares = _mm256_add_epi32(squares, _mm256_madd_epi16(inside, inside));
      }
      const std::int64_t s = SumLanes(sum);
      const std::int64_t spread = area * SumLanes(squares) - s * s;
      IntegerWindowSums other;
      other.sum = static_cast<std::int32_t>(s);
      other.inverseNorm = spread > 0 ? 1.0 / std::sqrt(static_cast<double>(spread)) : 0.0;
      coefficients[j * columns + i] = CorrelationCoefficient(SumLanes(cross), static_cast<int>(area), sums, other);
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
  // columns of the other window or the mask, so it needs no value.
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
