// Large pixel blocks are mappings of their own on huge-page boundaries, given back when freed, so that
// a long sequence of large views does not leave its freed images in the heaps.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "imaging/PixelMemory.h"

namespace tessaly {
namespace {

// The mapping of this process that holds `address`: its start and length, or {0, 0}.
std::pair<std::uintptr_t, std::uintptr_t> MappingAt(const void* address) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    fields >> std::hex >> start >> dash >> end;
    if (start <= at && at < end) return {start, end - start};
  }
  return {0, 0};
}

TEST(PixelMemory, ALargeBlockIsAMappingOfItsOwnGivenBackWhenFreed) {
  if (!kLargePixelBlocksMapped) GTEST_SKIP() << "under AddressSanitizer every block comes from the heap, where it is checked";
  constexpr size_t kHuge = size_t(2) << 20;
  for (const size_t bytes : {kHuge, kHuge + 1, size_t(2880) * 2304, size_t(25) << 20}) {
    SCOPED_TRACE(bytes);
    PixelMemory block = AllocatePixels(bytes);
    unsigned char* pixels = block.get();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels) % kHuge, 0u);
    pixels[0] = 1;
    pixels[bytes - 1] = 2;
    const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    EXPECT_EQ(block.get_deleter().mappedBytes, rounded);
    // The kernel may join neighbouring mappings of the same kind: the block lies within one, whole.
    const auto [start, length] = MappingAt(pixels);
    ASSERT_NE(length, 0u);
    EXPECT_LE(start, reinterpret_cast<std::uintptr_t>(pixels));
    EXPECT_GE(start + length, reinterpret_cast<std::uintptr_t>(pixels) + rounded);
    block.reset();
    EXPECT_EQ(MappingAt(pixels).second, 0u) << "the block is still mapped after its free";
  }
  // Small blocks come from the heap.
  PixelMemory small = AllocatePixels(1000);
  EXPECT_EQ(small.get_deleter().mappedBytes, 0u);
}

}  // namespace
}  // namespace tessaly
