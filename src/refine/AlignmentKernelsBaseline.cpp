// The alignment kernels for any processor (on x86-64: SSE2, each eight-lane operation as two).

#include <cstddef>
#include <cstdint>

#include "refine/AlignmentKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

// Eight-lane values pass between this file's own functions only, never across a library boundary.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace baseline_kernels {
namespace {
#include "refine/AlignmentKernelBodies.h"
}  // namespace
}  // namespace baseline_kernels

const AlignmentKernels& BaselineKernels() { return baseline_kernels::kKernels; }

const AlignmentKernels& Kernels() {
  static const AlignmentKernels* const chosen = [] {
    const AlignmentKernels* avx2 = Avx2Kernels();
    return avx2 ? avx2 : &BaselineKernels();
  }();
  return *chosen;
}

}  // namespace tessaly
