#include <cmath>

#include "detection/EpCornerDetector.h"

namespace tessaly {

void BuildDerivativeKernels(float scale, int diameter, std::vector<float>& kernelX, std::vector<float>& kernelY) {
  const int n = diameter > 0 ? diameter : 0;
  kernelX.assign(static_cast<size_t>(n) * n, 0.0f);
  kernelY.assign(static_cast<size_t>(n) * n, 0.0f);
  // Single precision throughout: the weights are part of the detector's observable numbers.
  const float c1 = -1.0f / (2.0f * scale);
  const float c2 = -1.0f / (scale * scale);
  // Positions -n/2 + i with a real n/2: for odd n they straddle 0 (..., -0.5, 0.5, ...), so the first
  // column has no mirror and the kernels do not sum to zero.
  const float start = -static_cast<float>(n) / 2.0f;
  for (int j = 0; j < n; ++j) {
    const float v = start + static_cast<float>(j);
    for (int i = 0; i < n; ++i) {
      const float u = start + static_cast<float>(i);
      const float gauss = std::exp(c1 * (u * u + v * v));
      kernelX[static_cast<size_t>(j) * n + i] = c2 * u * gauss;
      kernelY[static_cast<size_t>(j) * n + i] = c2 * v * gauss;
    }
  }
}

}  // namespace tessaly
