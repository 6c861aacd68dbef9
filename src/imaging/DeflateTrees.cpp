/*
 * Turns the symbol counts of one block into length-limited Huffman codes and adds up what the
 * block would cost in bits. The caller runs Clear, counts its symbols, then runs Build, which
 * makes the literal and distance trees, counts the runs in their code lengths, and makes a third
 * tree from those counts. BuildTree joins nodes through a heap, GenerateLengths reads the depths
 * from the order the heap leaves behind, and GenerateCodes numbers the codes. The trees share the
 * heap arrays and both bit totals, so they are built strictly one after another. The fixed tables
 * are computed once, on first use.
 */
#include "imaging/DeflateTrees.h"

#include <algorithm>

namespace tessaly::deflate {

const std::uint8_t kBitLengthOrder[kBitLengthCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const int kExtraLengthBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

namespace {

constexpr int kExtraDistanceBits[kDistanceCodes] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kExtraBitLengthBits[kBitLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// The stream takes bits lowest first but a Huffman code highest first, so codes are stored
// mirrored: 110 with length 3 becomes 011. The last shift undoes the one shift too many in the
// loop; length must be at least 1.
unsigned ReverseBits(unsigned code, int length) {
  unsigned result = 0;
  do {
    result |= code & 1;
    code >>= 1;
    result <<= 1;
  } while (--length > 0);
  return result >> 1;
}

struct LengthTables {
  std::uint8_t code[256];
  int base[kLengthCodes];
  LengthTables() {
    int length = 0, c = 0;
    for (; c < kLengthCodes - 1; ++c) {
      // Codes 0 to 7 cover one length each; code 8 has one extra bit, so it starts at 8 and covers
      // 8 and 9, and code 9 starts at 10. Code 27 ends at 255, filling the table exactly.
      base[c] = length;
      for (int n = 0; n < (1 << kExtraLengthBits[c]); ++n) code[length++] = static_cast<std::uint8_t>(c);
    }
    // Length 258 could also be code 284 with 5 extra bits; the shorter code 285 is used.
    code[length - 1] = static_cast<std::uint8_t>(c);
    base[c] = 0;
  }
};
const LengthTables& Lengths() {
  static const LengthTables tables;
  return tables;
}

struct FixedTables {
  FixedCodes codes;
  std::uint8_t literalLengths[kLiteralCodes + 2];
  std::uint8_t distanceLengths[kDistanceCodes];
  FixedTables() {
    HuffmanTree tree{};
    std::uint16_t count[kMaxBits + 1] = {};
    for (int n = 0; n < kLiteralCodes + 2; ++n) {
      // 152 codes of 8 bits, 112 of 9 and 24 of 7 use up the code space: 152/256 + 112/512 +
      // 24/128 = 1.
      const int length = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
      tree.len[n] = static_cast<std::uint16_t>(length);
      literalLengths[n] = static_cast<std::uint8_t>(length);
      ++count[length];
    }
    // Codes 286 and 287 take part so that the code is complete.
    BlockTrees::GenerateCodes(tree, kLiteralCodes + 1, count);
    for (int n = 0; n < kLiteralCodes + 2; ++n) {
      codes.literalCode[n] = tree.code[n];
      codes.literalLength[n] = literalLengths[n];
    }
    for (int n = 0; n < kDistanceCodes; ++n) {
      distanceLengths[n] = 5;
      codes.distanceCode[n] = static_cast<std::uint16_t>(ReverseBits(static_cast<unsigned>(n), 5));
    }
  }
};
const FixedTables& FixedTable() {
  static const FixedTables tables;
  return tables;
}

// Index within the heap of its least frequent node.
constexpr int kSmallest = 1;

}  // namespace

const std::uint8_t* LengthCodes() { return Lengths().code; }
const int* BaseLengths() { return Lengths().base; }
const FixedCodes& Fixed() { return FixedTable().codes; }

// Needed before each block, since ScanTree adds to the bitLengths counts and BuildTree may leave
// invented counts of 1. Inner nodes need no reset: their frequencies are written before they are
// read.
void BlockTrees::Clear() {
  std::fill(literals.freq, literals.freq + kLiteralCodes, 0);
  std::fill(distances.freq, distances.freq + kDistanceCodes, 0);
  std::fill(bitLengths.freq, bitLengths.freq + kBitLengthCodes, 0);
}

void BlockTrees::Build() {
  const FixedTables& fixed = FixedTable();
  const Kind literalKind{fixed.literalLengths, kExtraLengthBits, kLiterals + 1, kLiteralCodes, kMaxBits};
  const Kind distanceKind{fixed.distanceLengths, kExtraDistanceBits, 0, kDistanceCodes, kMaxBits};
  // Without fixed lengths this tree adds nothing to fixedBits, as a fixed block sends no code
  // lengths.
  const Kind bitLengthKind{nullptr, kExtraBitLengthBits, 0, kBitLengthCodes, kMaxBitLengthBits};
  dynamicBits = fixedBits = 0;
  BuildTree(literals, literalKind);
  BuildTree(distances, distanceKind);
  ScanTree(literals, literals.maxCode);
  ScanTree(distances, distances.maxCode);
  BuildTree(bitLengths, bitLengthKind);
  // At least 4 code-length code lengths are sent.
  for (lastBitLengthIndex = kBitLengthCodes - 1; lastBitLengthIndex >= 3; --lastBitLengthIndex) {
    if (bitLengths.len[kBitLengthOrder[lastBitLengthIndex]] != 0) break;
  }
  // Three bits per length sent, plus the three counts that SendTrees puts first; with index 18
  // that is 57 + 14 = 71 bits.
  dynamicBits += 3 * (static_cast<std::uint64_t>(lastBitLengthIndex) + 1) + 5 + 5 + 4;
}

// Ties in frequency go to the shallower subtree, which keeps the longest code short: with the depth
// in the low byte of the key, n is "smaller" than m exactly when its key is not larger.
void BlockTrees::DownHeap(int k) {
  const int v = m_heap[k];
  const std::uint32_t vKey = m_heapKey[k];
  int j = k << 1;
  while (j <= m_heapLength) {
    std::uint32_t jKey = m_heapKey[j];
    // On equal keys the right child wins. This settles which nodes are joined first, so changing
    // it can change the code lengths.
    if (j < m_heapLength && m_heapKey[j + 1] <= jKey) jKey = m_heapKey[++j];
    if (vKey <= jKey) break;
    m_heap[k] = m_heap[j];
    m_heapKey[k] = jKey;
    k = j;
    j <<= 1;
  }
  m_heap[k] = v;
  m_heapKey[k] = vKey;
}

void BlockTrees::SetHeap(int k, int node) {
  m_heap[k] = node;
  m_heapKey[k] = m_key[node];
}

void BlockTrees::BuildTree(HuffmanTree& tree, const Kind& kind) {
  m_heapLength = 0;
  m_heapMax = kHeapSize;
  int maxCode = -1;
  for (int n = 0; n < kind.elements; ++n) {
    if (tree.freq[n] != 0) {
      m_depth[n] = 0;
      m_key[n] = static_cast<std::uint32_t>(tree.freq[n]) << 8;
      SetHeap(++m_heapLength, maxCode = n);
    } else {
      tree.len[n] = 0;
    }
  }
  // At least two codes, so that every code has at least one bit; the added ones are 0 or 1, without
  // extra bits, and their bits are taken off the totals again.
  while (m_heapLength < 2) {
    // With no code in use, 0 and 1 are added; with only code 5, code 0; with only code 1, code 2.
    const int node = maxCode < 2 ? ++maxCode : 0;
    tree.freq[node] = 1;
    m_depth[node] = 0;
    m_key[node] = 1u << 8;
    SetHeap(++m_heapLength, node);
    // This may wrap below zero, which is harmless in unsigned arithmetic: a tree of two leaves
    // gives each one bit, so GenerateLengths adds the same amount back.
    --dynamicBits;
    if (kind.fixedLengths) fixedBits -= kind.fixedLengths[node];
  }
  tree.maxCode = maxCode;
  for (int n = m_heapLength / 2; n >= 1; --n) DownHeap(n);

  // Join the two least frequent nodes until one is left; the heap's top keeps the nodes in order.
  int node = kind.elements;
  do {
    const int n = m_heap[kSmallest];
    SetHeap(kSmallest, m_heap[m_heapLength--]);
    DownHeap(kSmallest);
    const int m = m_heap[kSmallest];
    m_heap[--m_heapMax] = n;
    m_heap[--m_heapMax] = m;
    // The sum is kept in 16 bits, so the counts of one tree must total at most 65535 or the heap
    // order breaks.
    tree.freq[node] = static_cast<std::uint16_t>(tree.freq[n] + tree.freq[m]);
    m_depth[node] = static_cast<std::uint8_t>(std::max(m_depth[n], m_depth[m]) + 1);
    // Two leaves of frequency 1 give the key 2 * 256 + 1 = 513, so a leaf of frequency 2, with key
    // 512, is taken before their parent.
    m_key[node] = (static_cast<std::uint32_t>(tree.freq[node]) << 8) | m_depth[node];
    tree.dad[n] = tree.dad[m] = static_cast<std::uint16_t>(node);
    SetHeap(kSmallest, node++);
    DownHeap(kSmallest);
  } while (m_heapLength >= 2);
  // The root goes in last, so from m_heapMax upwards every parent stands before its children.
  m_heap[--m_heapMax] = m_heap[kSmallest];

  GenerateLengths(tree, kind);
  GenerateCodes(tree, maxCode, m_countOfLength);
}

void BlockTrees::GenerateLengths(HuffmanTree& tree, const Kind& kind) {
  const int maxCode = tree.maxCode;
  std::fill(m_countOfLength, m_countOfLength + kMaxBits + 1, 0);
  int overflow = 0;
  tree.len[m_heap[m_heapMax]] = 0;  // the root
  int h = m_heapMax + 1;
  for (; h < kHeapSize; ++h) {
    const int n = m_heap[h];
    int bits = tree.len[tree.dad[n]] + 1;
    // Children of a node held at the limit are held there too, and inner nodes count towards
    // overflow like leaves.
    if (bits > kind.maxLength) bits = kind.maxLength, ++overflow;
    tree.len[n] = static_cast<std::uint16_t>(bits);
    if (n > maxCode) continue;  // an inner node
    ++m_countOfLength[bits];
    const int extra = n >= kind.extraBase ? kind.extraBits[n - kind.extraBase] : 0;
    const std::uint16_t f = tree.freq[n];
    dynamicBits += static_cast<std::uint64_t>(f) * static_cast<unsigned>(bits + extra);
    if (kind.fixedLengths) fixedBits += static_cast<std::uint64_t>(f) * static_cast<unsigned>(kind.fixedLengths[n] + extra);
  }
  if (overflow == 0) return;

  // Codes too long: move leaves down from the deepest level that can take them, two overflowing
  // leaves at a time, then hand out the lengths again in order of increasing frequency.
  do {
    int bits = kind.maxLength - 1;
    while (m_countOfLength[bits] == 0) --bits;
    // A leaf one level up becomes an inner node with two leaves below it, one of them taken from
    // the deepest level. The number of leaves stays the same (-1 + 2 - 1), while the code space
    // used shrinks by one code of maximum length.
    --m_countOfLength[bits];
    m_countOfLength[bits + 1] = static_cast<std::uint16_t>(m_countOfLength[bits + 1] + 2);
    --m_countOfLength[kind.maxLength];
    overflow -= 2;
  } while (overflow > 0);
  for (int bits = kind.maxLength; bits != 0; --bits) {
    int n = m_countOfLength[bits];
    while (n != 0) {
      const int m = m_heap[--h];
      if (m > maxCode) continue;
      if (tree.len[m] != static_cast<unsigned>(bits)) {
        // For a leaf that gets shorter the difference wraps, yet the total comes out right modulo
        // 2^64: going from 7 to 6 bits at frequency 3 takes off 3.
        dynamicBits += (static_cast<std::uint64_t>(bits) - tree.len[m]) * tree.freq[m];
        tree.len[m] = static_cast<std::uint16_t>(bits);
      }
      --n;
    }
  }
}

void BlockTrees::GenerateCodes(HuffmanTree& tree, int maxCode, const std::uint16_t* countOfLength) {
  std::uint16_t nextCode[kMaxBits + 1] = {};
  unsigned code = 0;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    // Codes of one length are consecutive and follow the shorter ones. Lengths 2, 1, 2 give first
    // codes 0 for one bit and (0 + 1) << 1 = 2 for two, hence 10, 0 and 11 before mirroring.
    // countOfLength[0] must be 0, or all codes shift.
    code = (code + countOfLength[bits - 1]) << 1;
    nextCode[bits] = static_cast<std::uint16_t>(code);
  }
  for (int n = 0; n <= maxCode; ++n) {
    const int length = tree.len[n];
    if (length == 0) continue;
    tree.code[n] = static_cast<std::uint16_t>(ReverseBits(nextCode[length]++, length));
  }
}

void BlockTrees::ScanTree(HuffmanTree& tree, int maxCode) {
  // No real length equals this value, so the last run ends at maxCode. It must stay in place until
  // SendTrees has walked the same lengths.
  tree.len[maxCode + 1] = 0xffff;  // guard
  // These branches must match those of SendTree, or a symbol could be sent that was never counted
  // and has no code. Seven lengths of 8 count one 8 and one 16; 140 zeros count one 18 for 138 of
  // them and two single zeros.
  ForEachLengthRun(tree, maxCode, [&](int current, int previous, int count, bool single) {
    if (single) {
      bitLengths.freq[current] = static_cast<std::uint16_t>(bitLengths.freq[current] + count);
    } else if (current != 0) {
      if (current != previous) ++bitLengths.freq[current];
      ++bitLengths.freq[16];
    } else if (count <= 10) {
      ++bitLengths.freq[17];
    } else {
      ++bitLengths.freq[18];
    }
  });
}

}  // namespace tessaly::deflate
