#include "imaging/Adler32.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSALY_ADLER32_AVX2 1
#endif

namespace tessaly {

namespace {

constexpr std::uint32_t kModulus = 65521;  // the largest prime below 2^16
// The most bytes after which neither sum can have left 32 bits (zlib's NMAX), cut to whole 32-byte steps.
constexpr std::size_t kBlock = 5552 / 32 * 32;

#if defined(TESSALY_ADLER32_AVX2)
__attribute__((target("avx2"))) std::uint64_t SumLanes64(__m256i v) {
  return static_cast<std::uint64_t>(_mm256_extract_epi64(v, 0)) + static_cast<std::uint64_t>(_mm256_extract_epi64(v, 1)) +
         static_cast<std::uint64_t>(_mm256_extract_epi64(v, 2)) + static_cast<std::uint64_t>(_mm256_extract_epi64(v, 3));
}

// Per 32-byte step with s1 at its start: s2 grows by 32 s1 plus the bytes weighted 32, 31, ..., 1, and
// s1 by their sum. The lanes keep the sums of the bytes, of s1's growth before each step, and of the
// weighted bytes; the sums are folded into s1 and s2 once per block.
__attribute__((target("avx2"))) std::uint32_t UpdateAdler32Avx2(std::uint32_t adler, const unsigned char* data,
                                                                 std::size_t size) {
  std::uint64_t s1 = adler & 0xffff, s2 = adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (size >= 32) {
    const std::size_t steps = std::min(size, kBlock) / 32;
    __m256i bytes = zero, before = zero, weighted = zero;
    for (std::size_t k = 0; k < steps; ++k, data += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
      before = _mm256_add_epi64(before, bytes);
      bytes = _mm256_add_epi64(bytes, _mm256_sad_epu8(v, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    size -= steps * 32;
    // The weighted lanes are 32-bit sums; widened in pairs before they are added.
    const __m256i weighted64 = _mm256_add_epi64(_mm256_and_si256(weighted, _mm256_set1_epi64x(0xffffffff)),
                                                _mm256_srli_epi64(weighted, 32));
    s2 = (s2 + 32 * steps * s1 + 32 * SumLanes64(before) + SumLanes64(weighted64)) % kModulus;
    s1 = (s1 + SumLanes64(bytes)) % kModulus;
  }
  return UpdateAdler32Bytewise(static_cast<std::uint32_t>(s2 << 16 | s1), data, size);
}
#endif

}  // namespace

std::uint32_t UpdateAdler32Bytewise(std::uint32_t adler, const unsigned char* data, std::size_t size) {
  std::uint32_t s1 = adler & 0xffff, s2 = adler >> 16;
  while (size > 0) {
    const std::size_t n = std::min(size, kBlock);
    for (std::size_t k = 0; k < n; ++k) {
      s1 += data[k];
      s2 += s1;
    }
    s1 %= kModulus;
    s2 %= kModulus;
    data += n;
    size -= n;
  }
  return s2 << 16 | s1;
}

std::uint32_t UpdateAdler32(std::uint32_t adler, const unsigned char* data, std::size_t size) {
#if defined(TESSALY_ADLER32_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return UpdateAdler32Avx2(adler, data, size);
#endif
  return UpdateAdler32Bytewise(adler, data, size);
}

}  // namespace tessaly
