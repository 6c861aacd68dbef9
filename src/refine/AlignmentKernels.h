#pragma once
// The inner loops of the window alignment, on raw pixel pointers, eight lanes at a time.
//
// Two builds of the same code: a baseline one for any x86-64 (or other) processor, and one for
// processors with AVX2 (eight lanes in one register, byte gathers), chosen once at run time. The lanes,
// the order of every sum and the arithmetic are the same in both (no fused multiply-add), so both give
// bit-identical results; the tests compare them on random input.
//
// Windows are stored row by row in planes of `padded` floats (the window's pixel count rounded up to a
// multiple of eight); the values past the window are zero.

#include <cstddef>
#include <cstdint>

namespace tessaly {

constexpr size_t kKernelLanes = 8;

// What the alignment keeps of the image-1 window after BuildTemplate.
struct TemplateSums {
  double xx = 0, xy = 0, yy = 0;  // sums of the normalised gradients' products
  double descentTemplate[6] = {};  // sum of each steepest-descent image times the template
  double descentSum[6] = {};       // sum of each steepest-descent image
  double normal[21] = {};          // affine: upper triangle of the 6 x 6 normal matrix, row by row
};

struct AlignmentKernels {
  // Planes 0..2 (affine: 0..8) of the window of `radius` around `centre`: the template (zero mean, unit
  // norm), its central-difference gradients gx, gy divided by the same norm, and for the affine
  // alignment gx u, gx v, gy u, gy v, u, v (u, v the column and row offsets from the centre), with their
  // sums. The window with one pixel more must lie inside the image. False when it has no contrast.
  bool (*buildTemplate)(const std::uint8_t* centre, std::ptrdiff_t stride, int radius, bool affine, float* planes,
                        size_t padded, TemplateSums& sums);
  // The side x side window whose top-left sample sits at topLeft + (ax, ay), ax and ay in [0, 1),
  // bilinear, row by row into out[0 .. side * side).
  void (*sampleShifted)(const std::uint8_t* topLeft, std::ptrdiff_t stride, float ax, float ay, int side,
                        float* out);
  // out[k] = the image at base + (ox + a u[k] + b v[k], oy + c u[k] + d v[k]), bilinear, for k < count.
  // Every position, with its right and lower neighbour, must lie inside the image.
  void (*sampleAffine)(const std::uint8_t* base, std::ptrdiff_t stride, float ox, float oy, float a, float b,
                       float c, float d, const float* u, const float* v, size_t count, float* out);
  // out = {sum w, sum w^2, sum a_i w for the first 2 (windowSums2) or 6 (windowSums6) planes a_i}.
  void (*windowSums2)(const float* w, const float* planes, size_t padded, double out[4]);
  void (*windowSums6)(const float* w, const float* planes, size_t padded, double out[8]);
};

// The build for this processor, chosen on the first call.
const AlignmentKernels& Kernels();
// Each build by name, for the tests; Avx2Kernels() is null where the processor (or the compiler's
// target) has no AVX2.
const AlignmentKernels& BaselineKernels();
const AlignmentKernels* Avx2Kernels();

}  // namespace tessaly
