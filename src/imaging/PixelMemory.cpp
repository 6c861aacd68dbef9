#include "imaging/PixelMemory.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessaly {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;  // the x86-64 and arm64 transparent huge page

#if defined(TESSALY_PIXELS_MAPPED)
// `rounded` bytes (a multiple of the huge page) mapped on a huge-page boundary: a mapping one huge page
// longer, with the parts before the boundary and after the block given back.
void* MapAligned(size_t rounded) {
  const size_t length = rounded + kHugePage;
  void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = aligned + rounded;
  if (start + length > end) munmap(reinterpret_cast<void*>(end), start + length - end);
  void* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  // Only advice: where huge pages are off or none is free, the block stays in small pages.
  madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}
#endif
}  // namespace

void FreePixels::operator()(unsigned char* pixels) const {
#if defined(TESSALY_PIXELS_MAPPED)
  if (mappedBytes > 0) {
    munmap(pixels, mappedBytes);
    return;
  }
#endif
  std::free(pixels);
}

PixelMemory AllocatePixels(size_t bytes) {
  if (bytes >= kHugePage) {
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < bytes) throw std::bad_alloc();
#if defined(TESSALY_PIXELS_MAPPED)
    void* pixels = MapAligned(rounded);
    if (!pixels) throw std::bad_alloc();
    return PixelMemory(static_cast<unsigned char*>(pixels), FreePixels{rounded});
#else
    void* pixels = std::aligned_alloc(kHugePage, rounded);
    if (!pixels) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    madvise(pixels, rounded, MADV_HUGEPAGE);
#endif
    return PixelMemory(static_cast<unsigned char*>(pixels));
#endif
  }
  void* pixels = std::malloc(bytes > 0 ? bytes : 1);
  if (!pixels) throw std::bad_alloc();
  return PixelMemory(static_cast<unsigned char*>(pixels));
}

}  // namespace tessaly
