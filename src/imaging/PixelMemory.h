#pragma once
// Memory for the pixels of large images. Blocks of megabytes are placed on huge-page boundaries and the
// kernel is asked to back them with huge pages where it can: a 6-megapixel image then costs three page
// faults instead of 1,600, and scans over it miss the translation cache far less often. Such a block is
// a mapping of its own, returned to the system when it is freed: kept in the C library's heaps, blocks
// of many sizes freed on different threads left gaps that no later block filled, and a long sequence
// of large views grew by about an image per view.

#include <cstddef>
#include <cstdlib>
#include <memory>

// Large blocks are mappings on Linux; under AddressSanitizer every block comes from the heap, where the
// sanitizer sees reads past its end.
#define TESSALY_PIXELS_MAPPED 1
#if !defined(__linux__) || defined(__SANITIZE_ADDRESS__)
#undef TESSALY_PIXELS_MAPPED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef TESSALY_PIXELS_MAPPED
#endif
#endif

namespace tessaly {

#if defined(TESSALY_PIXELS_MAPPED)
constexpr bool kLargePixelBlocksMapped = true;
#else
constexpr bool kLargePixelBlocksMapped = false;
#endif

struct FreePixels {
  size_t mappedBytes = 0;  // the length of the block's own mapping; 0 for a block of the heap
  void operator()(unsigned char* pixels) const;
};
using PixelMemory = std::unique_ptr<unsigned char[], FreePixels>;

// At least `bytes` bytes, uninitialised; throws std::bad_alloc when none are left.
PixelMemory AllocatePixels(size_t bytes);

}  // namespace tessaly
