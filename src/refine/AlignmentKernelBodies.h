// The bodies of the alignment kernels (see AlignmentKernels.h). Included, inside a namespace of its own,
// by each build's source file and nowhere else: it is compiled once per instruction set, so everything
// here must stay internal to that file (no include of a header with inline functions of its own). The
// including file provides <cstddef>, <cstdint> and the instruction set's header (<immintrin.h>, or
// <emmintrin.h> for SSE2).

typedef float Float8 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef int Int8 __attribute__((vector_size(32)));
typedef std::uint8_t Byte8 __attribute__((vector_size(8)));

inline Float8 Load8(const float* p) {
  Float8 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

inline void Store8(float* p, Float8 v) { __builtin_memcpy(p, &v, sizeof v); }

// Eight bytes as floats. The compiler's generic conversion goes byte by byte; the instruction sets widen
// them in a few steps.
inline Float8 Bytes8(const std::uint8_t* p) {
#if defined(__AVX2__)
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return (Float8)_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
#elif defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  const __m128 low = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
  const __m128 high = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero));
  Float8 v;
  __builtin_memcpy(&v, &low, sizeof low);
  __builtin_memcpy(reinterpret_cast<char*>(&v) + sizeof low, &high, sizeof high);
  return v;
#else
  Byte8 b;
  __builtin_memcpy(&b, p, sizeof b);
  return __builtin_convertvector(b, Float8);
#endif
}

inline Float8 Splat(float x) { return Float8{x, x, x, x, x, x, x, x}; }

// The lanes' total, always in the same order: the two halves added in float, their four sums in double
// (a sum is taken for every plane at every step: converting all eight lanes would cost more than the
// precision it keeps).
inline double Lanes8(Float8 v) {
  Float4 low, high;
  __builtin_memcpy(&low, &v, sizeof low);
  __builtin_memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof low, sizeof high);
  const Float4 half = low + high;
  const Double4 wide = __builtin_convertvector(half, Double4);
  return (wide[0] + wide[1]) + (wide[2] + wide[3]);
}

inline Int8 Floor8(Float8 p) {
  const Int8 t = __builtin_convertvector(p, Int8);       // toward zero
  return t + (__builtin_convertvector(t, Float8) > p);  // minus one where that rounded up
}

bool BuildTemplate(const std::uint8_t* centre, std::ptrdiff_t stride, int radius, bool affine, float* planes,
                   size_t padded, TemplateSums& sums) {
  const int side = 2 * radius + 1;
  const size_t count = static_cast<size_t>(side) * side;
  const int planeCount = affine ? 9 : 3;
  float* values = planes;
  float* gx = planes + padded;
  float* gy = planes + 2 * padded;
  float* u = planes + 7 * padded;
  float* v = planes + 8 * padded;
  for (int p = 0; p < planeCount; ++p) {
    for (size_t k = count; k < padded; ++k) planes[p * padded + k] = 0;
  }
  for (int j = -radius; j <= radius; ++j) {
    const std::uint8_t* row = centre + j * stride;
    const std::uint8_t* above = row - stride;
    const std::uint8_t* below = row + stride;
    const size_t start = static_cast<size_t>(j + radius) * side;
    int i = -radius;
    for (; i + 8 <= radius + 1; i += 8) {
      const size_t k = start + static_cast<size_t>(i + radius);
      Store8(values + k, Bytes8(row + i));
      Store8(gx + k, 0.5f * (Bytes8(row + i + 1) - Bytes8(row + i - 1)));
      Store8(gy + k, 0.5f * (Bytes8(below + i) - Bytes8(above + i)));
    }
    for (; i <= radius; ++i) {
      const size_t k = start + static_cast<size_t>(i + radius);
      values[k] = float(row[i]);
      gx[k] = 0.5f * (float(row[i + 1]) - float(row[i - 1]));
      gy[k] = 0.5f * (float(below[i]) - float(above[i]));
    }
    if (affine) {
      for (i = -radius; i <= radius; ++i) {
        u[start + static_cast<size_t>(i + radius)] = float(i);
        v[start + static_cast<size_t>(i + radius)] = float(j);
      }
    }
  }
  // Whole gray levels: the sum is exact in float.
  Float8 total = Splat(0);
  for (size_t k = 0; k < padded; k += 8) total += Load8(values + k);
  const float mean = static_cast<float>(Lanes8(total) / static_cast<double>(count));
  Float8 squares = Splat(0);
  for (size_t k = 0; k < padded; k += 8) {
    const Float8 t = Load8(values + k) - mean;
    Store8(values + k, t);
  }
  for (size_t k = count; k < padded; ++k) values[k] = 0;
  for (size_t k = 0; k < padded; k += 8) squares += Load8(values + k) * Load8(values + k);
  if (!(Lanes8(squares) > 0)) return false;
  const float scale = static_cast<float>(1 / __builtin_sqrt(Lanes8(squares)));
  Float8 xx = Splat(0), xy = Splat(0), yy = Splat(0);
  for (size_t k = 0; k < padded; k += 8) {
    const Float8 t = Load8(values + k) * scale, sx = Load8(gx + k) * scale, sy = Load8(gy + k) * scale;
    Store8(values + k, t);
    Store8(gx + k, sx);
    Store8(gy + k, sy);
    if (affine) {
      const Float8 uu = Load8(u + k), vv = Load8(v + k);
      Store8(planes + 3 * padded + k, sx * uu);
      Store8(planes + 4 * padded + k, sx * vv);
      Store8(planes + 5 * padded + k, sy * uu);
      Store8(planes + 6 * padded + k, sy * vv);
    }
    xx += sx * sx;
    xy += sx * sy;
    yy += sy * sy;
  }
  sums.xx = Lanes8(xx);
  sums.xy = Lanes8(xy);
  sums.yy = Lanes8(yy);
  const int descent = affine ? 6 : 2;
  for (int p = 0; p < descent; ++p) {
    const float* plane = planes + (1 + p) * padded;
    Float8 cross = Splat(0), sum = Splat(0);
    for (size_t k = 0; k < padded; k += 8) {
      cross += Load8(plane + k) * Load8(values + k);
      sum += Load8(plane + k);
    }
    sums.descentTemplate[p] = Lanes8(cross);
    sums.descentSum[p] = Lanes8(sum);
  }
  if (affine) {
    // The 21 products of the six steepest-descent images, in two passes that each fit the registers.
    const float* g = planes + padded;
    Float8 first[15], second[6];
    for (Float8& l : first) l = Splat(0);
    for (Float8& l : second) l = Splat(0);
    for (size_t k = 0; k < padded; k += 8) {
      Float8 d[6];
      for (int p = 0; p < 6; ++p) d[p] = Load8(g + p * padded + k);
      int n = 0;
      for (int a = 0; a < 3; ++a) {
        for (int b = a; b < 6; ++b) first[n++] += d[a] * d[b];
      }
    }
    for (size_t k = 0; k < padded; k += 8) {
      Float8 d[3];
      for (int p = 0; p < 3; ++p) d[p] = Load8(g + (3 + p) * padded + k);
      int n = 0;
      for (int a = 0; a < 3; ++a) {
        for (int b = a; b < 3; ++b) second[n++] += d[a] * d[b];
      }
    }
    for (int n = 0; n < 15; ++n) sums.normal[n] = Lanes8(first[n]);
    for (int n = 0; n < 6; ++n) sums.normal[15 + n] = Lanes8(second[n]);
  }
  return true;
}

void SampleShifted(const std::uint8_t* topLeft, std::ptrdiff_t stride, float ax, float ay, int side, float* out) {
  for (int row = 0; row < side; ++row) {
    const std::uint8_t* p = topLeft + row * stride;
    const std::uint8_t* q = p + stride;
    float* o = out + static_cast<size_t>(row) * side;
    int k = 0;
    for (; k + 8 <= side; k += 8) {
      const Float8 p0 = Bytes8(p + k), p1 = Bytes8(p + k + 1), q0 = Bytes8(q + k), q1 = Bytes8(q + k + 1);
      const Float8 upper = p0 + ax * (p1 - p0), lower = q0 + ax * (q1 - q0);
      Store8(o + k, upper + ay * (lower - upper));
    }
    for (; k < side; ++k) {
      const float upper = float(p[k]) + ax * (float(p[k + 1]) - float(p[k]));
      const float lower = float(q[k]) + ax * (float(q[k + 1]) - float(q[k]));
      o[k] = upper + ay * (lower - upper);
    }
  }
}

// Eight bilinear samples at positions (px, py) relative to base.
inline Float8 Bilinear8(const std::uint8_t* base, std::ptrdiff_t stride, Float8 px, Float8 py) {
  const Int8 ix = Floor8(px), iy = Floor8(py);
  const Float8 fx = px - __builtin_convertvector(ix, Float8), fy = py - __builtin_convertvector(iy, Float8);
  Float8 p00, p01, p10, p11;
#if defined(__AVX2__)
  // Four bytes from the pixel on its row (the pixel and its right neighbour first) and four ending with
  // the pair below it: both stay inside the image wherever the pair of rows does.
  const Int8 offsets = iy * static_cast<int>(stride) + ix;
  const __m256i index = (__m256i)offsets;
  const __m256i upperBytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), index, 1);
  const __m256i lowerBytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base + stride - 2), index, 1);
  const Int8 up = (Int8)upperBytes, low = (Int8)lowerBytes;
  p00 = __builtin_convertvector(up & 0xff, Float8);
  p01 = __builtin_convertvector((up >> 8) & 0xff, Float8);
  p10 = __builtin_convertvector((low >> 16) & 0xff, Float8);
  p11 = __builtin_convertvector((low >> 24) & 0xff, Float8);
#else
  for (int lane = 0; lane < 8; ++lane) {
    const std::uint8_t* p = base + iy[lane] * stride + ix[lane];
    p00[lane] = p[0];
    p01[lane] = p[1];
    p10[lane] = p[stride];
    p11[lane] = p[stride + 1];
  }
#endif
  const Float8 upper = p00 + fx * (p01 - p00), lower = p10 + fx * (p11 - p10);
  return upper + fy * (lower - upper);
}

void SampleAffine(const std::uint8_t* base, std::ptrdiff_t stride, float ox, float oy, float a, float b, float c,
                  float d, const float* u, const float* v, size_t count, float* out) {
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const Float8 uu = Load8(u + k), vv = Load8(v + k);
    Store8(out + k, Bilinear8(base, stride, ox + a * uu + b * vv, oy + c * uu + d * vv));
  }
  if (k < count) {
    // The last few: the same arithmetic on lanes padded with the first position.
    float tu[8], tv[8], to[8];
    for (size_t l = 0; l < 8; ++l) {
      tu[l] = k + l < count ? u[k + l] : u[0];
      tv[l] = k + l < count ? v[k + l] : v[0];
    }
    const Float8 uu = Load8(tu), vv = Load8(tv);
    Store8(to, Bilinear8(base, stride, ox + a * uu + b * vv, oy + c * uu + d * vv));
    for (size_t l = 0; k + l < count; ++l) out[k + l] = to[l];
  }
}

template <int Planes>
void WindowSums(const float* w, const float* planes, size_t padded, double* out) {
  Float8 s = Splat(0), q = Splat(0), p[Planes];
  for (int i = 0; i < Planes; ++i) p[i] = Splat(0);
  for (size_t k = 0; k < padded; k += 8) {
    const Float8 value = Load8(w + k);
    s += value;
    q += value * value;
    for (int i = 0; i < Planes; ++i) p[i] += Load8(planes + i * padded + k) * value;
  }
  out[0] = Lanes8(s);
  out[1] = Lanes8(q);
  for (int i = 0; i < Planes; ++i) out[2 + i] = Lanes8(p[i]);
}

void WindowSums2(const float* w, const float* planes, size_t padded, double out[4]) {
  WindowSums<2>(w, planes, padded, out);
}

void WindowSums6(const float* w, const float* planes, size_t padded, double out[8]) {
  WindowSums<6>(w, planes, padded, out);
}

const AlignmentKernels kKernels = {BuildTemplate, SampleShifted, SampleAffine, WindowSums2, WindowSums6};
