#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <zlib.h>

#include "imaging/Adler32.h"

namespace tessaly {
namespace {

// zlib's value for every length around the vector step and the block of deferred sums, at every start
// within a vector, from fresh and running checksums; all-255 bytes push every sum to its largest.
TEST(Adler32, EqualsZlib) {
  std::mt19937 random(7);
  std::vector<unsigned char> noise(40000), full(40000, 255);
  for (unsigned char& byte : noise) byte = static_cast<unsigned char>(random());
  for (const std::vector<unsigned char>* bytes : {&noise, &full}) {
    for (size_t size : {0, 1, 31, 32, 33, 63, 64, 100, 5535, 5536, 5537, 5552, 5600, 11072, 11104, 39000}) {
      for (size_t offset : {0, 1, 17, 31}) {
        for (uLong start : {1ul, 0x1234abcdul, 65520ul << 16 | 65520ul}) {
          const unsigned char* data = bytes->data() + offset;
          const uLong expected = adler32(start, data, static_cast<uInt>(size));
          EXPECT_EQ(UpdateAdler32(static_cast<std::uint32_t>(start), data, size), expected) << size << " " << offset;
          EXPECT_EQ(UpdateAdler32Bytewise(static_cast<std::uint32_t>(start), data, size), expected) << size;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessaly
