/*
 * Recognises a camera layout from 26 plain numbers and turns it into a 3 x 4 projection matrix
 * with an image size. The fixed entries, the rotation and the size are all checked before anything
 * is computed, so numbers of another kind yield an empty optional. Matrices are stored row by row.
 */
#include "files/StrechaCamera.h"

#include <cmath>

namespace tessaly {

namespace {

bool IsRotation(const double* R) {
  // The files give six decimals: rows orthonormal to that, and a proper rotation.
  constexpr double kTolerance = 1e-4;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double dot = 0;
      for (int k = 0; k < 3; ++k) dot += R[3 * i + k] * R[3 * j + k];
      if (std::fabs(dot - (i == j ? 1.0 : 0.0)) > kTolerance) return false;
    }
  }
  // Orthonormal rows also allow a reflection: diag(1, 1, -1) passes the loop above, but its
  // determinant is -1.
  const double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                     R[2] * (R[3] * R[7] - R[4] * R[6]);
  return det > 0;
}

// NaN fails the first comparison, and the upper bound keeps the later cast to int in range.
bool IsSize(double value) { return value >= 1 && value <= 1e6 && value == std::floor(value); }

}  // namespace

std::optional<StrechaCamera> StrechaCameraFromNumbers(const std::vector<double>& numbers) {
  if (numbers.size() != 26) return std::nullopt;
  const double* K = numbers.data();
  const double* zeros = numbers.data() + 9;
  const double* R = numbers.data() + 12;  // camera to world
  const double* C = numbers.data() + 21;
  if (K[6] != 0 || K[7] != 0 || K[8] != 1 || zeros[0] != 0 || zeros[1] != 0 || zeros[2] != 0) return std::nullopt;
  if (!IsRotation(R) || !IsSize(numbers[24]) || !IsSize(numbers[25])) return std::nullopt;
  // [R^T | -R^T C]: world to camera.
  double Rt[9], t[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) Rt[3 * i + j] = R[3 * j + i];
  }
  for (int i = 0; i < 3; ++i) t[i] = -(Rt[3 * i] * C[0] + Rt[3 * i + 1] * C[1] + Rt[3 * i + 2] * C[2]);
  StrechaCamera camera;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      // Column j = 3 takes t instead of a column of Rt, which makes the last column of P equal to
      // K t.
      for (int k = 0; k < 3; ++k) sum += K[3 * i + k] * (j < 3 ? Rt[3 * k + j] : t[k]);
      camera.P[static_cast<size_t>(4 * i + j)] = sum;
    }
  }
  camera.width = static_cast<int>(numbers[24]);
  camera.height = static_cast<int>(numbers[25]);
  return camera;
}

}  // namespace tessaly
