// The literal-only zlib stream of the pictures: an ordinary inflater gives back every input byte.

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <libdeflate.h>

#include "imaging/LiteralDeflate.h"

namespace tessaly {
namespace {

std::vector<unsigned char> RoundTrip(const std::vector<unsigned char>& data) {
  std::vector<unsigned char> stream(LiteralZlibBound(data.size()));
  stream.resize(LiteralZlibCompress(data.data(), data.size(), stream.data()));
  // One spare byte lets an output longer than the input show up as a wrong size, and gives the
  // empty input a non-null buffer.
  std::vector<unsigned char> back(data.size() + 1);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  size_t size = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress(inflater, stream.data(), stream.size(), back.data(), back.size(), &size);
  libdeflate_free_decompressor(inflater);
  EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
  // A failed inflation returns nothing; for the empty input that would still compare equal, so the
  // check of the result above is what catches it.
  back.resize(result == LIBDEFLATE_SUCCESS ? size : 0);
  return back;
}

TEST(LiteralDeflate, InflatesToTheInputForEveryKindOfBlock) {
  std::mt19937 random(7);
  std::vector<std::vector<unsigned char>> inputs = {{}, {42}, std::vector<unsigned char>(1000, 9)};
  std::vector<unsigned char> uniform(300000), skewed(700000), twoValues(200000);
  for (unsigned char& b : uniform) b = static_cast<unsigned char>(random());
  // Frequencies falling like the Fibonacci numbers: an optimal code longer than 15 bits, cut to fit.
  std::vector<unsigned char> fibonacci;
  // Symbol counts run 1, 1, 2, 3, 5, 8 and so on up to 196418 for symbol 26; the last three
  // symbols are capped at 200000 to bound the input's size.
  for (std::uint64_t a = 1, b = 1, symbol = 0; symbol < 30; ++symbol, std::swap(a, b), b += a) {
    fibonacci.insert(fibonacci.end(), std::min<std::uint64_t>(a, 200000), static_cast<unsigned char>(symbol));
  }
  // The symbols were appended in runs of equal bytes; shuffling spreads the uneven frequencies
  // over the whole input.
  std::shuffle(fibonacci.begin(), fibonacci.end(), random);
  std::geometric_distribution<int> small(0.3);
  for (unsigned char& b : skewed) b = static_cast<unsigned char>(small(random));
  for (unsigned char& b : twoValues) b = random() % 2 ? 0 : 255;
  inputs.push_back(uniform);
  inputs.push_back(skewed);
  inputs.push_back(twoValues);
  inputs.push_back(fibonacci);
  for (size_t k = 0; k < inputs.size(); ++k) EXPECT_EQ(RoundTrip(inputs[k]), inputs[k]) << "input " << k;
}

TEST(LiteralDeflate, CodesASkewedInputInFewerBytes) {
  std::vector<unsigned char> data(1 << 20);
  std::mt19937 random(3);
  std::geometric_distribution<int> small(0.5);
  for (unsigned char& b : data) b = static_cast<unsigned char>(small(random));
  std::vector<unsigned char> stream(LiteralZlibBound(data.size()));
  // Value k comes with probability 1/2^(k+1), which is 2 bits of entropy per byte: about 262144
  // bytes for the 1048576 of input, so the limit of a third, 349525, leaves room for code tables
  // and framing.
  EXPECT_LT(LiteralZlibCompress(data.data(), data.size(), stream.data()), data.size() / 3);
}

}  // namespace
}  // namespace tessaly
