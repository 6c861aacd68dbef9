// Four transfers side by side in double-precision lanes. Every step is the one Matches::TransferPoint
// takes, in the same order and with the same roundings to single precision (each lane rounds as a
// scalar does; nothing is fused), so each lane's result equals the scalar one bit for bit.

#include "matching/TransferLanes.h"

#include <cfloat>
#include <climits>
#include <cstddef>

namespace tessaly {

namespace {

typedef double Double4 __attribute__((vector_size(32)));
typedef float Float4 __attribute__((vector_size(16)));
typedef long long Long4 __attribute__((vector_size(32)));
typedef int Int4 __attribute__((vector_size(16)));

// Rounds each lane to single precision (and back to double), as a scalar stored in a float is.
[[gnu::always_inline]] inline void RoundToSingle(Double4& v) {
  v = __builtin_convertvector(__builtin_convertvector(v, Float4), Double4);
}

[[gnu::always_inline]] inline void TransferLanes(const std::array<float, 27>& tensor, int x1, int y1,
                                                 const int x2[4], const int y2[4], int x3[4], int y3[4]) {
  Double4 elements[27];
  for (size_t k = 0; k < 27; ++k) {
    const double t = tensor[k];
    elements[k] = Double4{t, t, t, t};
  }
  auto T = [&](int i, int j, int k) -> const Double4& { return elements[9 * i + 3 * j + k]; };
  const double p[2] = {double(x1), double(y1)};
  const Double4 q[2] = {Double4{double(x2[0]), double(x2[1]), double(x2[2]), double(x2[3])},
                        Double4{double(y2[0]), double(y2[1]), double(y2[2]), double(y2[3])}};
  const Double4 zero = {0.0, 0.0, 0.0, 0.0};
  Double4 N[2][2] = {{zero, zero}, {zero, zero}};
  Double4 r[2] = {zero, zero};
  static const int pairs[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (const auto& pair : pairs) {
    const int a = pair[0], b = pair[1];
    const Double4 pa = {p[a], p[a], p[a], p[a]};
    Double4 c[3];
    for (int i = 0; i < 3; ++i) {
      c[i] = q[b] * T(i, a, 2) - pa * q[b] * T(i, 2, 2) + pa * T(i, 2, b) - T(i, a, b);
      RoundToSingle(c[i]);
    }
    for (int s = 0; s < 2; ++s) {
      for (int t = 0; t < 2; ++t) {
        N[s][t] = N[s][t] + c[s] * c[t];
        RoundToSingle(N[s][t]);
      }
      r[s] = r[s] - c[s] * c[2];
      RoundToSingle(r[s]);
    }
  }
  Double4 det = N[0][0] * N[1][1] - N[0][1] * N[1][0];
  RoundToSingle(det);
  // det == 0 or not finite (|det| above the largest float, or not a number) gives no point.
  const Double4 magnitude = det < zero ? -det : det;
  const Long4 degenerate = (det == zero) | ~(magnitude <= Double4{FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX});
  Double4 M[2][2] = {{N[1][1] / det, -N[0][1] / det}, {-N[1][0] / det, N[0][0] / det}};
  for (auto& row : M) {
    for (Double4& m : row) RoundToSingle(m);
  }
  const Double4 low = {double(INT_MIN) - 1.0, double(INT_MIN) - 1.0, double(INT_MIN) - 1.0, double(INT_MIN) - 1.0};
  const Double4 high = {double(INT_MAX) + 1.0, double(INT_MAX) + 1.0, double(INT_MAX) + 1.0, double(INT_MAX) + 1.0};
  int* out[2] = {x3, y3};
  for (int s = 0; s < 2; ++s) {
    const Double4 value = M[s][0] * r[0] + M[s][1] * r[1];
    // Inside (INT_MIN - 1, INT_MAX + 1) and a number: truncated toward zero; otherwise INT_MIN.
    const Long4 inside = (value > low) & (value < high) & ~degenerate;
    const Double4 safe = inside ? value : zero;
    const Int4 truncated = __builtin_convertvector(safe, Int4);
    for (int l = 0; l < 4; ++l) out[s][l] = inside[l] ? truncated[l] : INT_MIN;
  }
}

__attribute__((target("avx2"))) void TransferFourWide(const std::array<float, 27>& tensor, int x1, int y1,
                                                      const int x2[4], const int y2[4], int x3[4], int y3[4]) {
  TransferLanes(tensor, x1, y1, x2, y2, x3, y3);
}

void TransferFourPortable(const std::array<float, 27>& tensor, int x1, int y1, const int x2[4], const int y2[4],
                          int x3[4], int y3[4]) {
  TransferLanes(tensor, x1, y1, x2, y2, x3, y3);
}

}  // namespace

void TransferFour(const std::array<float, 27>& tensor, int x1, int y1, const int x2[4], const int y2[4], int x3[4],
                  int y3[4], bool wide) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (wide && avx2) {
    TransferFourWide(tensor, x1, y1, x2, y2, x3, y3);
  } else {
    TransferFourPortable(tensor, x1, y1, x2, y2, x3, y3);
  }
}

}  // namespace tessaly
