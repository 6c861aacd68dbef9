#include "refine/WindowSampling.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tessaly {

namespace {

typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));

inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

typedef std::uint8_t Byte4 __attribute__((vector_size(4)));

inline Float4 Bytes4(const std::uint8_t* p) {
  Byte4 b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(b, Float4);
}

inline Int4 Floor4(Float4 p) {
  Int4 t = __builtin_convertvector(p, Int4);  // toward zero
  return t + (__builtin_convertvector(t, Float4) > p);  // minus one where that rounded up
}

}  // namespace

void SampleAffine(const GrayImage& image, double x, double y, double a, double b, double c, double d, const float* u,
                  const float* v, size_t count, float* out) {
  // Positions relative to a whole pixel near the centre keep the fractions exact to float precision
  // however large the image.
  const double baseX = std::floor(x), baseY = std::floor(y);
  const std::uint8_t* base = image.Row(static_cast<int>(baseY)) + static_cast<int>(baseX);
  const std::ptrdiff_t stride = image.Height() > 1 ? image.Row(1) - image.Row(0) : 0;
  const float ox = static_cast<float>(x - baseX), oy = static_cast<float>(y - baseY);
  const float fa = static_cast<float>(a), fb = static_cast<float>(b), fc = static_cast<float>(c),
              fd = static_cast<float>(d);
  for (size_t k = 0; k < count; k += 4) {
    const Float4 uu = Load4(u + k), vv = Load4(v + k);
    const Float4 px = ox + fa * uu + fb * vv, py = oy + fc * uu + fd * vv;
    const Int4 ix = Floor4(px), iy = Floor4(py);
    const Float4 fx = px - __builtin_convertvector(ix, Float4), fy = py - __builtin_convertvector(iy, Float4);
    Float4 p00, p01, p10, p11;
    for (int lane = 0; lane < 4; ++lane) {
      const std::uint8_t* p = base + iy[lane] * stride + ix[lane];
      p00[lane] = p[0];
      p01[lane] = p[1];
      p10[lane] = p[stride];
      p11[lane] = p[stride + 1];
    }
    const Float4 upper = p00 + fx * (p01 - p00), lower = p10 + fx * (p11 - p10);
    const Float4 value = upper + fy * (lower - upper);
    std::memcpy(out + k, &value, sizeof value);
  }
}

void SampleShifted(const GrayImage& image, int left, int top, float ax, float ay, int side, float* out) {
  for (int row = 0; row < side; ++row) {
    const std::uint8_t* p = image.Row(top + row) + left;
    const std::uint8_t* q = image.Row(top + row + 1) + left;
    float* o = out + static_cast<size_t>(row) * side;
    int k = 0;
    for (; k + 4 <= side; k += 4) {
      const Float4 p0 = Bytes4(p + k), p1 = Bytes4(p + k + 1), q0 = Bytes4(q + k), q1 = Bytes4(q + k + 1);
      const Float4 upper = p0 + ax * (p1 - p0), lower = q0 + ax * (q1 - q0);
      const Float4 value = upper + ay * (lower - upper);
      std::memcpy(o + k, &value, sizeof value);
    }
    for (; k < side; ++k) {
      const float upper = float(p[k]) + ax * (float(p[k + 1]) - float(p[k]));
      const float lower = float(q[k]) + ax * (float(q[k + 1]) - float(q[k]));
      o[k] = upper + ay * (lower - upper);
    }
  }
}

}  // namespace tessaly
