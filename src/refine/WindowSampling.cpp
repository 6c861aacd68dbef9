#include "refine/WindowSampling.h"

#include <cmath>

#include "refine/AlignmentKernels.h"

namespace tessaly {

namespace {

std::ptrdiff_t Stride(const GrayImage& image) { return image.Stride(); }

}  // namespace

void SampleAffine(const GrayImage& image, double x, double y, double a, double b, double c, double d, const float* u,
                  const float* v, size_t count, float* out) {
  // Positions relative to a whole pixel near the centre keep the fractions exact to float precision
  // however large the image.
  const double baseX = std::floor(x), baseY = std::floor(y);
  const std::uint8_t* base = image.Row(static_cast<int>(baseY)) + static_cast<int>(baseX);
  Kernels().sampleAffine(base, Stride(image), static_cast<float>(x - baseX), static_cast<float>(y - baseY),
                         static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), static_cast<float>(d), u,
                         v, count, out);
}

void SampleShifted(const GrayImage& image, int left, int top, float ax, float ay, int side, float* out) {
  Kernels().sampleShifted(image.Row(top) + left, Stride(image), ax, ay, side, out);
}

}  // namespace tessaly
