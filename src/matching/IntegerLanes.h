#pragma once
// Totals of the 32-bit lanes of integer vectors, for the correlation's integer sums.

#include <cstdint>

#include <immintrin.h>

namespace tessaly {

inline std::int32_t SumLanes(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}

// The four lanes' totals of four vectors, in one vector.
inline __m128i SumLanes4(__m128i s0, __m128i s1, __m128i s2, __m128i s3) {
  const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(s0, s1), _mm_unpackhi_epi32(s0, s1));  // 0 1 0 1
  const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(s2, s3), _mm_unpackhi_epi32(s2, s3));  // 2 3 2 3
  return _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

// The two halves of an AVX2 vector added.
__attribute__((target("avx2"))) inline __m128i Fold(__m256i v) {
  return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

__attribute__((target("avx2"))) inline __m128i SumLanes4(__m256i s0, __m256i s1, __m256i s2, __m256i s3) {
  return SumLanes4(Fold(s0), Fold(s1), Fold(s2), Fold(s3));
}

}  // namespace tessaly
