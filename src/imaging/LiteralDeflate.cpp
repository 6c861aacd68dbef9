#include "imaging/LiteralDeflate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <libdeflate.h>

namespace tessaly {

namespace {

// Each block has its own code, fitted to its bytes: 128 KiB is 40 to 90 rows of a picture.
constexpr std::size_t kBlockBytes = std::size_t(1) << 17;
constexpr int kLiteralSymbols = 257;  // the bytes and the end of the block
constexpr int kEndOfBlock = 256;
constexpr std::size_t kMostHeaderBytes = 512;  // 17 + 19 * 3 + 259 * (7 + 7) bits, rounded up

// Bits go in from the least significant end, as deflate packs them.
class BitWriter {
 public:
  explicit BitWriter(unsigned char* out) : m_out(out) {}
  // n <= 32.
  void Put(std::uint32_t bits, int n) {
    m_bits |= static_cast<std::uint64_t>(bits) << m_count;
    m_count += n;
    if (m_count >= 32) {
      for (int k = 0; k < 4; ++k) m_out[k] = static_cast<unsigned char>(m_bits >> (8 * k));
      m_out += 4;
      m_bits >>= 32;
      m_count -= 32;
    }
  }
  // Codes of at most 15 bits, three at a time: with the whole bytes stored, at most 7 bits are left and
  // three codes more still fit the 64; eight bytes are stored every time, whole or not, and the end
  // moves by the whole ones. Writes up to 8 bytes past the end of the code.
  void PutSymbols(const unsigned char* data, std::size_t size, const std::uint32_t* codes, const std::uint8_t* lengths) {
    StoreWholeBytes();
    // In locals: stores through a byte pointer could change members, which would be read again each time.
    unsigned char* out = m_out;
    std::uint64_t bits = m_bits;
    int count = m_count;
    std::size_t k = 0;
    for (; k + 3 <= size; k += 3) {
      bits |= static_cast<std::uint64_t>(codes[data[k]]) << count;
      count += lengths[data[k]];
      bits |= static_cast<std::uint64_t>(codes[data[k + 1]]) << count;
      count += lengths[data[k + 1]];
      bits |= static_cast<std::uint64_t>(codes[data[k + 2]]) << count;
      count += lengths[data[k + 2]];
      for (int b = 0; b < 8; ++b) out[b] = static_cast<unsigned char>(bits >> (8 * b));
      out += count >> 3;
      bits >>= count & ~7;  // count < 64
      count &= 7;
    }
    m_out = out;
    m_bits = bits;
    m_count = count;
    for (; k < size; ++k) Put(codes[data[k]], lengths[data[k]]);
  }
  // Pads the last byte with zeros; returns the end of the output.
  unsigned char* Finish() {
    for (; m_count > 0; m_count -= 8, m_bits >>= 8) *m_out++ = static_cast<unsigned char>(m_bits);
    m_count = 0;
    return m_out;
  }

 private:
  void StoreWholeBytes() {
    for (int k = 0; k < 8; ++k) m_out[k] = static_cast<unsigned char>(m_bits >> (8 * k));
    m_out += m_count >> 3;
    m_bits = (m_count & ~7) == 64 ? 0 : m_bits >> (m_count & ~7);
    m_count &= 7;
  }

  unsigned char* m_out;
  std::uint64_t m_bits = 0;
  int m_count = 0;
};

// Huffman code lengths of at most `limit` bits for the symbols of nonzero frequency (0 for the rest).
// The code is always complete: one used symbol gets a partner of the same length. Where the optimal
// code is too long the frequencies are halved until it fits, which only an extreme block needs.
void CodeLengths(const std::uint32_t* frequencies, int symbols, int limit, std::uint8_t* lengths) {
  std::vector<std::uint64_t> f(frequencies, frequencies + symbols);
  for (;;) {
    std::fill(lengths, lengths + symbols, 0);
    std::vector<int> leaves;
    for (int s = 0; s < symbols; ++s) {
      if (f[s] > 0) leaves.push_back(s);
    }
    if (leaves.empty()) return;
    if (leaves.size() == 1) {
      lengths[leaves[0]] = 1;
      lengths[leaves[0] == 0 ? 1 : 0] = 1;
      return;
    }
    std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return f[a] < f[b]; });
    // Two queues: the leaves by weight, the inner nodes in the order made (their weights never fall).
    const int m = static_cast<int>(leaves.size());
    std::vector<std::uint64_t> weight(2 * m - 1);
    std::vector<int> parent(2 * m - 1, -1);
    for (int k = 0; k < m; ++k) weight[k] = f[leaves[k]];
    int nextLeaf = 0, nextInner = m, made = m;
    auto take = [&] {
      if (nextLeaf < m && (nextInner >= made || weight[nextLeaf] <= weight[nextInner])) return nextLeaf++;
      return nextInner++;
    };
    while (made < 2 * m - 1) {
      const int a = take(), b = take();
      weight[made] = weight[a] + weight[b];
      parent[a] = parent[b] = made;
      ++made;
    }
    std::vector<int> depth(2 * m - 1, 0);  // a parent is made after its children
    for (int k = 2 * m - 3; k >= 0; --k) depth[k] = depth[parent[k]] + 1;
    int longest = 0;
    for (int k = 0; k < m; ++k) {
      lengths[leaves[k]] = static_cast<std::uint8_t>(depth[k]);
      longest = std::max(longest, depth[k]);
    }
    if (longest <= limit) return;
    for (std::uint64_t& x : f) x = (x + 1) / 2;
  }
}

// The canonical codes of RFC 1951 (3.2.2), bit-reversed for the least-significant-first packing.
void CanonicalCodes(const std::uint8_t* lengths, int symbols, std::uint32_t* codes) {
  int count[16] = {};
  for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
  count[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + static_cast<std::uint32_t>(count[bits - 1])) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < symbols; ++s) {
    const int n = lengths[s];
    codes[s] = 0;
    if (n == 0) continue;
    const std::uint32_t c = next[n]++;
    std::uint32_t reversed = 0;
    for (int b = 0; b < n; ++b) reversed |= ((c >> b) & 1u) << (n - 1 - b);
    codes[s] = reversed;
  }
}

// One dynamic block of literals: the header with the literal code (and two unused distance codes, so
// that both codes are complete), the bytes, the end of the block.
void WriteBlock(BitWriter& writer, const unsigned char* data, std::size_t size, bool last) {
  std::uint32_t counts[4][256] = {};
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++counts[0][data[i]];
    ++counts[1][data[i + 1]];
    ++counts[2][data[i + 2]];
    ++counts[3][data[i + 3]];
  }
  for (; i < size; ++i) ++counts[0][data[i]];
  std::uint32_t frequencies[kLiteralSymbols] = {};
  for (int b = 0; b < 256; ++b) frequencies[b] = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
  frequencies[kEndOfBlock] = 1;
  std::uint8_t lengths[kLiteralSymbols + 2];
  CodeLengths(frequencies, kLiteralSymbols, 15, lengths);
  std::uint32_t codes[kLiteralSymbols];
  CanonicalCodes(lengths, kLiteralSymbols, codes);
  lengths[kLiteralSymbols] = lengths[kLiteralSymbols + 1] = 1;  // the distance code

  // The code lengths, run-length coded: 16 repeats the previous length 3-6 times, 17 and 18 give 3-10
  // and 11-138 zeros.
  std::vector<std::pair<int, int>> runs;  // (symbol, extra bits' value)
  for (int s = 0; s < kLiteralSymbols + 2;) {
    const int length = lengths[s];
    int run = 1;
    while (s + run < kLiteralSymbols + 2 && lengths[s + run] == length) ++run;
    s += run;
    int left = run;
    if (length == 0) {
      for (; left >= 11; left -= std::min(left, 138)) runs.emplace_back(18, std::min(left, 138) - 11);
      if (left >= 3) runs.emplace_back(17, left - 3), left = 0;
    } else {
      runs.emplace_back(length, 0);
      for (--left; left >= 3; left -= std::min(left, 6)) runs.emplace_back(16, std::min(left, 6) - 3);
    }
    for (; left > 0; --left) runs.emplace_back(length, 0);
  }
  std::uint32_t lengthFrequencies[19] = {};
  for (const auto& run : runs) ++lengthFrequencies[run.first];
  std::uint8_t lengthLengths[19];
  CodeLengths(lengthFrequencies, 19, 7, lengthLengths);
  std::uint32_t lengthCodes[19];
  CanonicalCodes(lengthLengths, 19, lengthCodes);
  static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int sent = 19;
  while (sent > 4 && lengthLengths[kOrder[sent - 1]] == 0) --sent;

  writer.Put(last ? 1 : 0, 1);
  writer.Put(2, 2);  // dynamic Huffman codes
  writer.Put(kLiteralSymbols - 257, 5);
  writer.Put(2 - 1, 5);
  writer.Put(static_cast<std::uint32_t>(sent - 4), 4);
  for (int k = 0; k < sent; ++k) writer.Put(lengthLengths[kOrder[k]], 3);
  for (const auto& run : runs) {
    writer.Put(lengthCodes[run.first], lengthLengths[run.first]);
    if (run.first >= 16) writer.Put(static_cast<std::uint32_t>(run.second), run.first == 16 ? 2 : run.first == 17 ? 3 : 7);
  }
  writer.PutSymbols(data, size, codes, lengths);
  writer.Put(codes[kEndOfBlock], lengths[kEndOfBlock]);
}

}  // namespace

std::size_t LiteralZlibBound(std::size_t size) {
  return 2 + (size / kBlockBytes + 1) * kMostHeaderBytes + size / 8 * 15 + 16 + 4 + 8;
}

std::size_t LiteralZlibCompress(const unsigned char* in, std::size_t size, unsigned char* out) {
  out[0] = 0x78;  // deflate, 32 KiB window
  out[1] = 0x01;  // the fastest kind; 0x7801 is a multiple of 31
  BitWriter writer(out + 2);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kBlockBytes, size - at);
    WriteBlock(writer, in + at, n, at + n == size);
    at += n;
  } while (at < size);
  unsigned char* end = writer.Finish();
  const std::uint32_t adler = libdeflate_adler32(1, in, size);
  for (int shift = 24; shift >= 0; shift -= 8) *end++ = static_cast<unsigned char>(adler >> shift);
  return static_cast<std::size_t>(end - out);
}

}  // namespace tessaly
