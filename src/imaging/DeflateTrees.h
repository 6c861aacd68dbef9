#pragma once
// The Huffman trees of one deflate block as zlib 1.2.13 builds them (trees.c): the same heap order and
// depth tie-break, the same repair of over-long codes, the same canonical codes, the same run-length
// coding of the code lengths and the same bit counts by which it chooses between fixed and dynamic
// codes. Only then are its streams reproduced byte for byte.

#include <cstdint>

namespace tessaly::deflate {

constexpr int kLiterals = 256;
constexpr int kEndOfBlock = 256;
constexpr int kLengthCodes = 29;
constexpr int kLiteralCodes = kLiterals + 1 + kLengthCodes;  // 286
constexpr int kDistanceCodes = 30;
constexpr int kBitLengthCodes = 19;
constexpr int kMaxBits = 15;
constexpr int kMaxBitLengthBits = 7;
constexpr int kHeapSize = 2 * kLiteralCodes + 1;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;

// Match length - 3 (0..255) to length code (0..28), first length of each code, extra bits of each code.
const std::uint8_t* LengthCodes();
const int* BaseLengths();
extern const int kExtraLengthBits[kLengthCodes];

// One tree: the frequencies going in, code lengths and codes coming out (nodes past the leaves are the
// tree's inner nodes while it is built).
struct HuffmanTree {
  std::uint16_t freq[kHeapSize];
  std::uint16_t dad[kHeapSize];
  std::uint16_t len[kHeapSize];
  std::uint16_t code[kHeapSize];
  int maxCode = -1;  // largest code with a non-zero frequency
};

// The fixed literal/length codes (lengths 8, 9, 7, 8) and distance codes (5 bits).
struct FixedCodes {
  std::uint16_t literalCode[kLiteralCodes + 2];
  std::uint8_t literalLength[kLiteralCodes + 2];
  std::uint16_t distanceCode[kDistanceCodes];
};
const FixedCodes& Fixed();

// Builds the three trees of a block from the frequencies in `literals` and `distances` (the end of block
// counted) and the bit totals zlib compares.
class BlockTrees {
 public:
  HuffmanTree literals;
  HuffmanTree distances;
  HuffmanTree bitLengths;
  std::uint64_t dynamicBits = 0;  // the block's data with dynamic codes, trees included, without the 3 header bits
  std::uint64_t fixedBits = 0;    // the block's data with fixed codes, without the 3 header bits
  int lastBitLengthIndex = 0;     // in the order the code-length code lengths are sent

  // Frequencies of all three trees to zero (the literal and distance ones are then filled by the caller).
  void Clear();
  void Build();

  // The code-length code lengths and the run-length coded code lengths of both trees, as sent.
  template <typename PutBits>
  void SendTrees(PutBits put) const;

  // Canonical codes, bit-reversed for sending, from the code lengths of codes 0..maxCode.
  static void GenerateCodes(HuffmanTree& tree, int maxCode, const std::uint16_t* countOfLength);

 private:
  struct Kind {
    const std::uint8_t* fixedLengths;
    const int* extraBits;
    int extraBase;
    int elements;
    int maxLength;
  };
  void BuildTree(HuffmanTree& tree, const Kind& kind);
  void DownHeap(int k);
  void SetHeap(int k, int node);
  void GenerateLengths(HuffmanTree& tree, const Kind& kind);
  void ScanTree(HuffmanTree& tree, int maxCode);
  template <typename PutBits>
  void SendTree(const HuffmanTree& tree, int maxCode, PutBits& put) const;

  int m_heap[kHeapSize];
  int m_heapLength = 0;
  int m_heapMax = 0;
  std::uint8_t m_depth[kHeapSize];
  std::uint32_t m_key[kHeapSize];      // frequency, then depth: the heap's order
  std::uint32_t m_heapKey[kHeapSize];  // m_key of each heap entry
  std::uint16_t m_countOfLength[kMaxBits + 1];
};

extern const std::uint8_t kBitLengthOrder[kBitLengthCodes];

template <typename PutBits>
void BlockTrees::SendTrees(PutBits put) const {
  const int literalCodes = literals.maxCode + 1, distanceCodes = distances.maxCode + 1;
  const int bitLengthCodes = lastBitLengthIndex + 1;
  put(static_cast<std::uint32_t>(literalCodes - 257), 5);
  put(static_cast<std::uint32_t>(distanceCodes - 1), 5);
  put(static_cast<std::uint32_t>(bitLengthCodes - 4), 4);
  for (int rank = 0; rank < bitLengthCodes; ++rank) put(bitLengths.len[kBitLengthOrder[rank]], 3);
  SendTree(literals, literalCodes - 1, put);
  SendTree(distances, distanceCodes - 1, put);
}

// The runs of code lengths that zlib codes together, in its order up to maxCode (the length just past
// it is a guard set by ScanTree): visit(length, previous, count, short) for each, `short` when it is
// too short for a repeat code and its lengths go one by one. Runs of a non-zero length stop at 6
// repeats after its first, runs of zeros at 138.
template <typename Visit>
void ForEachLengthRun(const HuffmanTree& tree, int maxCode, Visit visit) {
  int previous = -1, next = tree.len[0], count = 0, maxCount = 7, minCount = 4;
  if (next == 0) maxCount = 138, minCount = 3;
  for (int n = 0; n <= maxCode; ++n) {
    const int current = next;
    next = tree.len[n + 1];
    if (++count < maxCount && current == next) continue;
    visit(current, previous, count, count < minCount);
    count = 0;
    previous = current;
    if (next == 0) {
      maxCount = 138, minCount = 3;
    } else if (current == next) {
      maxCount = 6, minCount = 3;
    } else {
      maxCount = 7, minCount = 4;
    }
  }
}

// Code lengths in runs: 16 repeats the previous length 3-6 times, 17 a zero 3-10 times, 18 a zero
// 11-138 times.
template <typename PutBits>
void BlockTrees::SendTree(const HuffmanTree& tree, int maxCode, PutBits& put) const {
  auto send = [&](int symbol) { put(bitLengths.code[symbol], bitLengths.len[symbol]); };
  ForEachLengthRun(tree, maxCode, [&](int current, int previous, int count, bool single) {
    if (single) {
      do send(current); while (--count != 0);
    } else if (current != 0) {
      if (current != previous) {
        send(current);
        --count;
      }
      send(16);
      put(static_cast<std::uint32_t>(count - 3), 2);
    } else if (count <= 10) {
      send(17);
      put(static_cast<std::uint32_t>(count - 3), 3);
    } else {
      send(18);
      put(static_cast<std::uint32_t>(count - 11), 7);
    }
  });
}

}  // namespace tessaly::deflate
