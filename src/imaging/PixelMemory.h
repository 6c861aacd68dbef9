#pragma once
// Memory for the pixels of large images. Blocks of megabytes are placed on huge-page boundaries and the
// kernel is asked to back them with huge pages where it can: a 6-megapixel image then costs three page
// faults instead of 1,600, and scans over it miss the translation cache far less often.

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace tessaly {

struct FreePixels {
  void operator()(unsigned char* pixels) const { std::free(pixels); }
};
using PixelMemory = std::unique_ptr<unsigned char[], FreePixels>;

// At least `bytes` bytes, uninitialised; throws std::bad_alloc when none are left.
PixelMemory AllocatePixels(size_t bytes);

}  // namespace tessaly
