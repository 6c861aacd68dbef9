// Image-3 gradients of eight points at once with AVX2, for processors that have it. Each lane sums its
// products in the order of ImageThreeGradient (columns outer, rows inner), one single-precision
// multiplication and one addition per tap, so every lane gives that function's value bit for bit.
//
// The pixels of the eight windows are first turned into one vector per tap (lane l holding point l's
// pixel): eight pixels of a row at a time by a byte transpose, the columns beyond a multiple of eight
// one by one. Then the taps are summed in order.

#include "matching/EpipolarGradientLanes.h"

#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSALY_WIDE_LANES 1
#endif

namespace tessaly {

#ifdef TESSALY_WIDE_LANES

namespace {

// An 8x8 byte transpose: rows[l] holds 8 pixels of point l; column i of the result goes to
// out[i * step] as 8 floats, lane l from point l.
__attribute__((target("avx2"))) void TransposeEight(const __m128i rows[8], float* out, int step) {
  const __m128i a0 = _mm_unpacklo_epi8(rows[0], rows[1]);
  const __m128i a1 = _mm_unpacklo_epi8(rows[2], rows[3]);
  const __m128i a2 = _mm_unpacklo_epi8(rows[4], rows[5]);
  const __m128i a3 = _mm_unpacklo_epi8(rows[6], rows[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1);  // columns 0-3 of points 0-3
  const __m128i b1 = _mm_unpackhi_epi16(a0, a1);  // columns 4-7 of points 0-3
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3);  // columns 0-3 of points 4-7
  const __m128i b3 = _mm_unpackhi_epi16(a2, a3);  // columns 4-7 of points 4-7
  const __m128i pairs[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                            _mm_unpackhi_epi32(b1, b3)};  // columns 2k and 2k + 1 of all points
  for (int k = 0; k < 4; ++k) {
    const __m256 low = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(pairs[k]));
    const __m256 high = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(pairs[k], 8)));
    _mm256_store_ps(out + (2 * k) * step, low);
    _mm256_store_ps(out + (2 * k + 1) * step, high);
  }
}

}  // namespace

bool WideGradientLanesAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

__attribute__((target("avx2"))) void EightGradientsWide(const std::uint8_t* const corner[8], std::ptrdiff_t stride,
                                                        const float* kernelX, const float* kernelY, int n,
                                                        float* gx, float* gy) {
  // pixels[(i * n + j) * 8 + l]: the tap in column i, row j of point l, in the order the taps are summed.
  alignas(32) float pixels[kWideGradientMaxSize * kWideGradientMaxSize * 8];
  const int step = n * 8;  // from one column to the next
  for (int j = 0; j < n; ++j) {
    const std::ptrdiff_t row = j * stride;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
      __m128i rows[8];
      for (int l = 0; l < 8; ++l) {
        rows[l] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(corner[l] + row + i));
      }
      TransposeEight(rows, pixels + (i * n + j) * 8, step);
    }
    for (; i < n; ++i) {
      const std::ptrdiff_t at = row + i;
      const __m256i column = _mm256_setr_epi32(corner[0][at], corner[1][at], corner[2][at], corner[3][at],
                                               corner[4][at], corner[5][at], corner[6][at], corner[7][at]);
      _mm256_store_ps(pixels + (i * n + j) * 8, _mm256_cvtepi32_ps(column));
    }
  }
  __m256 sumX = _mm256_setzero_ps(), sumY = _mm256_setzero_ps();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const __m256 pixel = _mm256_load_ps(pixels + (i * n + j) * 8);
      const int at = j * n + i;
      sumX = _mm256_add_ps(sumX, _mm256_mul_ps(pixel, _mm256_broadcast_ss(kernelX + at)));
      sumY = _mm256_add_ps(sumY, _mm256_mul_ps(pixel, _mm256_broadcast_ss(kernelY + at)));
    }
  }
  _mm256_storeu_ps(gx, sumX);
  _mm256_storeu_ps(gy, sumY);
}

namespace {

// The window's columns 0-3 in one vector of lanes and 3-6 in another, each filled by one four-byte load;
// column 3 of the second has an offset that is not a number, so it is on neither side there. Sums and
// counts are of whole numbers, exact in double.
__attribute__((target("avx2"))) EdgeSideMeans EdgeSidesInLanes(const std::uint8_t* corner, std::ptrdiff_t stride,
                                                               double f, double shift) {
  const __m256d scale = _mm256_set1_pd(f);
  const __m256d offsets[2] = {
      _mm256_mul_pd(scale, _mm256_setr_pd(0.0, 1.0, 2.0, 3.0)),
      _mm256_blend_pd(_mm256_mul_pd(scale, _mm256_setr_pd(3.0, 4.0, 5.0, 6.0)),
                      _mm256_set1_pd(std::numeric_limits<double>::quiet_NaN()), 1)};
  const __m256d shifts = _mm256_set1_pd(shift), split = _mm256_set1_pd(0.7), one = _mm256_set1_pd(1.0);
  __m256d low = _mm256_setzero_pd(), high = _mm256_setzero_pd();
  __m256d lowCount = _mm256_setzero_pd(), highCount = _mm256_setzero_pd();
  for (int j = 0; j < kEdgeSideWindow; ++j) {
    const std::uint8_t* row = corner + j * stride;
    std::int32_t left, right;
    std::memcpy(&left, row, 4);
    std::memcpy(&right, row + 3, 4);
    const __m256d pixels[2] = {_mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(left))),
                               _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(right)))};
    const __m256d rowIndex = _mm256_set1_pd(static_cast<double>(j));
    for (int k = 0; k < 2; ++k) {
      const __m256d v = _mm256_sub_pd(_mm256_add_pd(rowIndex, offsets[k]), shifts);  // (j + f i) - 3 (f + 1)
      const __m256d below = _mm256_cmp_pd(v, split, _CMP_LT_OQ), above = _mm256_cmp_pd(v, split, _CMP_GT_OQ);
      low = _mm256_add_pd(low, _mm256_and_pd(below, pixels[k]));
      high = _mm256_add_pd(high, _mm256_and_pd(above, pixels[k]));
      lowCount = _mm256_add_pd(lowCount, _mm256_and_pd(below, one));
      highCount = _mm256_add_pd(highCount, _mm256_and_pd(above, one));
    }
  }
  alignas(32) double sums[4][4];
  _mm256_store_pd(sums[0], low);
  _mm256_store_pd(sums[1], high);
  _mm256_store_pd(sums[2], lowCount);
  _mm256_store_pd(sums[3], highCount);
  double total[4];
  for (int k = 0; k < 4; ++k) total[k] = (sums[k][0] + sums[k][1]) + (sums[k][2] + sums[k][3]);
  return {total[1] / total[3], total[0] / total[2]};
}

}  // namespace

EdgeSideMeans MeasureEdgeSidesWide(const GrayImage& image, FeaturePoint p, double a, double b, bool wide) {
  if (!wide || !WideGradientLanesAvailable()) return MeasureEdgeSides(image, p, a, b);
  const double f = a / b;
  const double shift = 3 * (f + 1);
  const int half = kEdgeSideWindow / 2;
  return EdgeSidesInLanes(image.Row(p.y - half) + (p.x - half), image.Stride(), f, shift);
}

#else

bool WideGradientLanesAvailable() { return false; }

EdgeSideMeans MeasureEdgeSidesWide(const GrayImage& image, FeaturePoint p, double a, double b, bool) {
  return MeasureEdgeSides(image, p, a, b);
}

void EightGradientsWide(const std::uint8_t* const*, std::ptrdiff_t, const float*, const float*, int, float*, float*) {}

#endif

}  // namespace tessaly
