#pragma once
// Image-3 gradients of eight points at once, and the edge sides of a window, on processors with AVX2;
// the same values as ImageThreeGradient and MeasureEdgeSides give.

#include <cstddef>
#include <cstdint>

#include "imaging/FeaturePoint.h"
#include "imaging/ImageBuffer.h"
#include "matching/EpipolarGradientCost.h"

namespace tessaly {

// Kernel sides up to this one fit the wide path's scratch; larger kernels take the portable one.
constexpr int kWideGradientMaxSize = 16;

// Whether this processor can run EightGradientsWide (checked once).
bool WideGradientLanesAvailable();

// The gradients at eight points whose n x n kernel windows start at corner[l] in an image of row stride
// `stride`; kernels row-major as BuildGradientKernels makes them, 1 <= n <= kWideGradientMaxSize. Only
// when WideGradientLanesAvailable().
void EightGradientsWide(const std::uint8_t* const corner[8], std::ptrdiff_t stride, const float* kernelX,
                        const float* kernelY, int n, float* gx, float* gy);

// MeasureEdgeSides(image, p, a, b) bit for bit, with AVX2 where the processor has it and `wide`.
EdgeSideMeans MeasureEdgeSidesWide(const GrayImage& image, FeaturePoint p, double a, double b, bool wide = true);

}  // namespace tessaly
