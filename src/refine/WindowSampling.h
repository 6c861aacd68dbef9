#pragma once
// Bilinear sampling of a small window of an 8-bit image (the alignment kernels, on an image).

#include <cstddef>

#include "imaging/ImageBuffer.h"

namespace tessaly {

// out[k] = the image at (x + a u[k] + b v[k], y + c u[k] + d v[k]), bilinear, for k < count. Every
// position, with its right and lower neighbour, must lie inside the image.
void SampleAffine(const GrayImage& image, double x, double y, double a, double b, double c, double d, const float* u,
                  const float* v, size_t count, float* out);

// The side x side window whose top-left sample sits at (left + ax, top + ay), ax and ay in [0, 1), row by
// row into out.
void SampleShifted(const GrayImage& image, int left, int top, float ax, float ay, int side, float* out);

}  // namespace tessaly
