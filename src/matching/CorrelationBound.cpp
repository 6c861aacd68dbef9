// Integer cross sums: pmaddwd multiplies 16-bit pixels and adds neighbouring products into 32-bit
// lanes. Pixels below 256 keep every sum exact: a lane gathers at most 4096 / 8 pairs of products
// below 2^17, well inside 2^31.

#include "matching/CorrelationBound.h"

#include <algorithm>

#include <immintrin.h>

#include "matching/IntegerLanes.h"

namespace tessaly {

namespace {

// The target attribute lets this one function use AVX2 whatever the build flags, so it may run
// only after the processor check in IntegerCrossSums4. Each block of a is loaded once and
// multiplied with all four b windows, which saves three loads per step over four separate calls.
__attribute__((target("avx2"))) void CrossSums4Wide(const std::int16_t* a, const std::int16_t* const b[4],
                                                     int length, std::int32_t out[4]) {
  __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
  // Whole vectors of 16 pixels are read with no tail loop, so a length that is not a multiple of
  // 16 would read past the windows.
  for (int k = 0; k < length; k += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
    s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b[0] + k))));
    s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b[1] + k))));
    s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b[2] + k))));
    s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b[3] + k))));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), SumLanes4(s0, s1, s2, s3));
}

// The same sums with 8 pixels a step. Integer additions are exact in any order, so the lane width
// cannot change a result.
void CrossSums4Narrow(const std::int16_t* a, const std::int16_t* const b[4], int length, std::int32_t out[4]) {
  __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0;
  for (int k = 0; k < length; k += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    s0 = _mm_add_epi32(s0, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[0] + k))));
    s1 = _mm_add_epi32(s1, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[1] + k))));
    s2 = _mm_add_epi32(s2, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[2] + k))));
    s3 = _mm_add_epi32(s3, _mm_madd_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[3] + k))));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), SumLanes4(s0, s1, s2, s3));
}

}  // namespace

// The caller provides room in out for the padded length, not just the area: r = 3 gives side 7,
// area 49 and length 64, so 15 zeros follow the pixels.
IntegerWindowSums IntegerWindow(const GrayImage& image, int x, int y, int r, std::int16_t* out) {
  const int side = 2 * r + 1, area = side * side, length = BoundedWindowLength(area);
  std::int16_t* to = out;
  // Rows are packed without gaps, so two windows of equal radius line up pixel by pixel in the
  // cross sums.
  for (int dy = -r; dy <= r; ++dy, to += side) {
    const std::uint8_t* row = image.Row(y + dy) + (x - r);
    for (int dx = 0; dx < side; ++dx) to[dx] = static_cast<std::int16_t>(row[dx]);
  }
  // The zeros add nothing to any product sum, so the loops can run over the full length. Left
  // unset, these values would corrupt the sums.
  std::fill(out + area, out + length, std::int16_t{0});
  // The sums by the same multiply-adds: with ones, and with the window itself.
  __m128i sum = _mm_setzero_si128(), squares = _mm_setzero_si128();
  // Multiplying by one turns the multiply-add into a plain widening sum of neighbouring pixels.
  const __m128i ones = _mm_set1_epi16(1);
  for (int k = 0; k < length; k += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + k));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(v, ones));
    squares = _mm_add_epi32(squares, _mm_madd_epi16(v, v));
  }
  // The area counts the real pixels; passing the padded length would distort the spread.
  return WindowSums(SumLanes(sum), SumLanes(squares), area);
}

void IntegerCrossSums4(const std::int16_t* a, const std::int16_t* const b[4], int length, std::int32_t out[4],
                       bool wide) {
  // The processor is asked once, at the first call; initialisation of a local static is
  // thread-safe, so worker threads may arrive together.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (wide && avx2) {
    CrossSums4Wide(a, b, length, out);
  } else {
    CrossSums4Narrow(a, b, length, out);
  }
}

// One pair at a time, for the up to three candidates left after the groups of four.
std::int32_t IntegerCrossSum(const std::int16_t* a, const std::int16_t* b, int length) {
  __m128i s = _mm_setzero_si128();
  for (int k = 0; k < length; k += 8) {
    s = _mm_add_epi32(s, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
  }
  return SumLanes(s);
}

}  // namespace tessaly
