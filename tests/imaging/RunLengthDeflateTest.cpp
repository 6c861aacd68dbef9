// The run-length deflater writes the bytes of zlib itself (level 1, run-length strategy, memLevel 8),
// on inputs made to reach every decision of its stream: runs of every length around the limits, the
// block cut, fixed and dynamic codes, over-long codes, the last block and the end of the input.

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "imaging/RunLengthDeflate.h"

namespace tessaly {
namespace {

using Bytes = std::vector<unsigned char>;

// zlib's stream, fed in pieces of `piece` bytes as a row-by-row writer does.
Bytes ZlibStream(const Bytes& input, std::size_t piece) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
  Bytes out(input.size() + input.size() / 8 + 1024);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(piece, input.size() - at);
    z.next_in = const_cast<unsigned char*>(input.data() + at);
    z.avail_in = static_cast<uInt>(n);
    at += n;
    EXPECT_EQ(::deflate(&z, Z_NO_FLUSH), Z_OK);
  } while (at < input.size());
  EXPECT_EQ(::deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The deflater's stream, fed and coded in pieces of `piece` bytes; empty where it hands over to zlib.
Bytes OwnStream(const Bytes& input, std::size_t piece) {
  Bytes stream;
  RunLengthDeflater deflater(stream, 15);
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::size_t n = std::min(piece, input.size() - at);
    std::copy(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + n), deflater.Space(n));
    deflater.Commit(n);
    if (!deflater.Compress()) return {};
  }
  if (!deflater.Finish()) return {};
  return stream;
}

// Runs of the given lengths, each of a byte other than the one before.
Bytes Runs(const std::vector<int>& lengths) {
  Bytes bytes;
  unsigned char value = 7;
  for (int length : lengths) {
    value = static_cast<unsigned char>(value * 31 + 11);
    bytes.insert(bytes.end(), static_cast<std::size_t>(length), value);
  }
  return bytes;
}

// Bytes never equal to the one before: literals only, one symbol each.
Bytes Literals(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + i / 5) % 23);
  return bytes;
}

// Bytes drawn from a few symbols with weights, and now and then a run of a random length.
Bytes Mixed(std::size_t size, int symbols, double runShare, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<double> weights(static_cast<std::size_t>(symbols));
  for (double& w : weights) w = std::exponential_distribution<double>(1.0)(rng);
  std::discrete_distribution<int> symbol(weights.begin(), weights.end());
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> runLength(1, 600);
  Bytes bytes;
  while (bytes.size() < size) {
    const auto value = static_cast<unsigned char>(symbol(rng) * 7);
    bytes.insert(bytes.end(), unit(rng) < runShare ? static_cast<std::size_t>(runLength(rng)) : 1, value);
  }
  bytes.resize(size);
  return bytes;
}

// Symbols of Fibonacci frequencies (1, 2, 3, 5, ...), never one twice in a row (no runs): the optimal code is deeper
// than deflate's 15 bits.
Bytes Fibonacci(int symbols) {
  std::vector<std::uint64_t> left;
  std::uint64_t a = 1, b = 2;
  for (int s = 0; s < symbols; ++s) {
    left.push_back(a);
    const std::uint64_t next = a + b;
    a = b;
    b = next;
  }
  Bytes bytes;
  int last = -1;
  for (;;) {
    int pick = -1;
    for (int s = 0; s < symbols; ++s) {
      if (s != last && left[static_cast<std::size_t>(s)] > 0 && (pick < 0 || left[static_cast<std::size_t>(s)] > left[static_cast<std::size_t>(pick)])) pick = s;
    }
    if (pick < 0) return bytes;
    --left[static_cast<std::size_t>(pick)];
    bytes.push_back(static_cast<unsigned char>(pick * 3 + 1));
    last = pick;
  }
}

TEST(RunLengthDeflate, StreamIsZlibsOnEveryKindOfInput) {
  std::mt19937 rng(5);
  Bytes noiseWithFlatEnd(5000);
  for (auto& b : noiseWithFlatEnd) b = static_cast<unsigned char>(rng() & 3);
  noiseWithFlatEnd.insert(noiseWithFlatEnd.end(), 70000, 9);
  const struct {
    std::string name;
    Bytes input;
  } cases[] = {
      {"one byte", Bytes{42}},
      {"two equal bytes", Bytes{5, 5}},
      {"four equal bytes: the first repeated three times", Bytes(4, 0)},
      {"runs of 2, 3, 4, 258, 259, 260, 516, 517 after their first byte", Runs({3, 4, 5, 259, 260, 261, 517, 518})},
      {"a run to the very end", Runs({1, 300})},
      {"a run cut by the end at 2", Runs({10, 3})},
      {"flat megabytes: many blocks of long runs", Bytes(3 << 20, 200)},
      {"exactly one block of literals, then an empty last one", Literals(16383)},
      {"one block of literals and one more byte", Literals(16384)},
      {"two blocks of literals and a run", [] {
         Bytes b = Literals(2 * 16383 - 1);
         b.insert(b.end(), 5, b.back());
         return b;
       }()},
      {"few symbols: fixed codes win", Mixed(300, 3, 0.1, 3)},
      {"skewed symbols with runs", Mixed(200000, 60, 0.05, 4)},
      {"many symbols with runs", Mixed(500000, 37, 0.02, 5)},
      {"codes longer than 15 bits repaired", Fibonacci(18)},
      {"codes longer than 15 bits among runs", [] {
         Bytes b = Fibonacci(17);
         const Bytes r = Runs({3, 258, 259, 40, 3, 3, 1000});
         b.insert(b.begin() + 2000, r.begin(), r.end());
         return b;
       }()},
      {"noise then a long flat end", noiseWithFlatEnd},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{997}, std::size_t{1}}) {
      if (piece == 1 && c.input.size() > 100000) continue;
      const Bytes own = OwnStream(c.input, piece);
      ASSERT_FALSE(own.empty()) << c.name << ": handed over to zlib";
      EXPECT_TRUE(own == ZlibStream(c.input, piece)) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(RunLengthDeflate, RandomInputsGiveZlibsStream) {
  std::mt19937 rng(11);
  int written = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(1, trial < 250 ? 3000 : 120000)(rng);
    const int symbols = std::uniform_int_distribution<int>(1, 256)(rng);
    const double runShare = std::uniform_real_distribution<double>(0, 0.3)(rng);
    const Bytes input = Mixed(size, symbols, runShare, static_cast<unsigned>(rng()));
    const Bytes own = OwnStream(input, 4096);
    if (own.empty()) continue;  // a block zlib may store
    ++written;
    ASSERT_TRUE(own == ZlibStream(input, 4096)) << "trial " << trial << ", " << size << " bytes of " << symbols;
  }
  EXPECT_GT(written, 250);
}

TEST(RunLengthDeflate, HandsOverWhereABlockWouldBeStored) {
  std::mt19937 rng(3);
  Bytes noise(100000);
  for (auto& b : noise) b = static_cast<unsigned char>(rng());
  EXPECT_TRUE(OwnStream(noise, 4096).empty());
  // The same noise after compressible bytes: the first blocks are written, then the deflater stops.
  Bytes mixed = Mixed(60000, 5, 0.1, 9);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  EXPECT_TRUE(OwnStream(mixed, 4096).empty());
}

}  // namespace
}  // namespace tessaly
