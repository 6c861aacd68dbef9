#include "imaging/PixelMemory.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessaly {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;  // the x86-64 and arm64 transparent huge page
}

PixelMemory AllocatePixels(size_t bytes) {
  void* pixels = nullptr;
  if (bytes >= kHugePage) {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    pixels = std::aligned_alloc(kHugePage, rounded);
#if defined(MADV_HUGEPAGE)
    // Only advice: where huge pages are off or none is free, the block stays in small pages.
    if (pixels) madvise(pixels, rounded, MADV_HUGEPAGE);
#endif
  } else {
    pixels = std::malloc(bytes > 0 ? bytes : 1);
  }
  if (!pixels) throw std::bad_alloc();
  return PixelMemory(static_cast<unsigned char*>(pixels));
}

}  // namespace tessaly
