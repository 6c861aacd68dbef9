// The alignment kernels for processors with AVX2. This file alone is compiled with -mavx2 (see the top
// CMakeLists.txt), and its code only runs where the processor reports AVX2.

#include <cstddef>
#include <cstdint>

#include "refine/AlignmentKernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace tessaly {

namespace avx2_kernels {
namespace {
#include "refine/AlignmentKernelBodies.h"
}  // namespace
}  // namespace avx2_kernels

const AlignmentKernels* Avx2Kernels() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported ? &avx2_kernels::kKernels : nullptr;
}

}  // namespace tessaly

#else

namespace tessaly {

const AlignmentKernels* Avx2Kernels() { return nullptr; }

}  // namespace tessaly

#endif
