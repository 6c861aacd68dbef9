// Image-3 gradients of eight points at once with AVX2, for processors that have it. Each lane sums its
// products in the order of ImageThreeGradient (columns outer, rows inner), one single-precision
// multiplication and one addition per tap, so every lane gives that function's value bit for bit.
//
// The pixels of the eight windows are first turned into one vector per tap (lane l holding point l's
// pixel): eight pixels of a row at a time by a byte transpose, the columns beyond a multiple of eight
// one by one. Then the taps are summed in order.

#include "matching/EpipolarGradientLanes.h"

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

#else

bool WideGradientLanesAvailable() { return false; }

void EightGradientsWide(const std::uint8_t* const*, std::ptrdiff_t, const float*, const float*, int, float*, float*) {}

#endif

}  // namespace tessaly
