#include "imaging/RunLengthDeflate.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly {

using namespace deflate;

namespace {

// Input kept between calls beyond what is coded: a whole run's look-ahead and the byte before.
constexpr std::size_t kLookAhead = kMaxMatch;
constexpr std::size_t kChunk = 1 << 17;

std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

int LowestSetByte(std::uint64_t v) { return __builtin_ctzll(v) >> 3; }

// Bits go out least significant first. Fewer than 8 stay pending between calls: the whole buffer is
// stored each time (8 bytes, so the output needs that much room past its end) and the output moves on
// by the whole bytes in it.
struct BitWriter {
  std::uint64_t bits;
  int count;
  unsigned char* out;

  void Put(std::uint64_t value, int length) {
    bits |= value << count;
    count += length;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out, &bits, 8);
#else
    for (int k = 0; k < 8; ++k) out[k] = static_cast<unsigned char>(bits >> (8 * k));
#endif
    const int whole = count & ~7;
    out += whole >> 3;
    bits >>= whole;
    count &= 7;
  }

  void AlignToByte() {
    if (count > 0) *out++ = static_cast<unsigned char>(bits);
    bits = 0;
    count = 0;
  }
};

}  // namespace

RunLengthDeflater::RunLengthDeflater(std::vector<unsigned char>& stream, int windowBits)
    : m_stream(stream), m_symbols(kBlockSymbols + 32), m_lengthCode(LengthCodes()) {
  // The header as zlib writes it for the fastest level: method 8, the window, no dictionary, check bits.
  unsigned header = (8u + (static_cast<unsigned>(windowBits - 8) << 4)) << 8;
  header += 31 - (header % 31);
  m_stream.push_back(static_cast<unsigned char>(header >> 8));
  m_stream.push_back(static_cast<unsigned char>(header & 0xff));
  m_literalFrequency[kEndOfBlock] = 1;
}

unsigned char* RunLengthDeflater::Space(std::size_t size) {
  if (m_end + size > m_input.size()) {
    // Only the byte before the next one to code is needed of what was coded.
    const std::size_t keep = m_position > 0 ? m_position - 1 : 0;
    std::memmove(m_input.data(), m_input.data() + keep, m_end - keep);
    m_end -= keep;
    m_position -= keep;
    if (m_end + size > m_input.size()) m_input.resize(std::max(m_end + size, kChunk + kLookAhead + 64) + 32);
  }
  return m_input.data() + m_end;
}

void RunLengthDeflater::Commit(std::size_t size) {
  m_adler = static_cast<std::uint32_t>(adler32(m_adler, m_input.data() + m_end, static_cast<uInt>(size)));
  m_end += size;
}

bool RunLengthDeflater::Compress() {
  // As zlib, decide a byte only once a whole run's worth of bytes follows it.
  if (m_end <= m_position + kLookAhead) return true;
  return Parse(m_end - kLookAhead);
}

bool RunLengthDeflater::Finish() {
  if (!Parse(m_end) || !FlushBlock(true)) return false;
  for (int shift = 24; shift >= 0; shift -= 8) m_stream.push_back(static_cast<unsigned char>(m_adler >> shift));
  return true;
}

void RunLengthDeflater::AddLiterals(const unsigned char* bytes, std::size_t count) {
  std::uint16_t* symbols = m_symbols.data() + m_symbolCount;
  for (std::size_t i = 0; i < count; ++i) symbols[i] = bytes[i];
  // Four counts per byte value, so that repeated values do not wait for each other's increments.
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    ++m_byteCount[0][bytes[i]];
    ++m_byteCount[1][bytes[i + 1]];
    ++m_byteCount[2][bytes[i + 2]];
    ++m_byteCount[3][bytes[i + 3]];
  }
  for (; i < count; ++i) ++m_byteCount[0][bytes[i]];
  m_symbolCount += static_cast<int>(count);
  m_blockBytes += count;
}

void RunLengthDeflater::AddRun(std::size_t length) {
  const int lc = static_cast<int>(length) - kMinMatch;
  m_symbols[static_cast<std::size_t>(m_symbolCount++)] = static_cast<std::uint16_t>(256 + lc);
  ++m_literalFrequency[kLiterals + 1 + m_lengthCode[lc]];
  ++m_runs;
  m_blockBytes += length;
}

// Codes the positions before `limit`; a run begun before it may reach past it.
bool RunLengthDeflater::Parse(std::size_t limit) {
  const unsigned char* d = m_input.data();
  std::size_t i = m_position;
  if (i < limit && m_first) {
    // The first byte has no byte before it to repeat.
    AddLiterals(d, 1);
    ++i;
    m_first = false;
  }
  while (i < limit) {
    std::size_t literals = 0;
#if defined(__SSE2__)
    // Sixteen positions at a time: a run starts where a byte and the three after it are equal.
    if (i + 18 <= m_end) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i - 1));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 2));
      const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)), _mm_cmpeq_epi8(c, e));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(same));
      literals = mask ? static_cast<std::size_t>(__builtin_ctz(mask)) : 16;
    }
#endif
    if (literals > 0) {
      literals = std::min({literals, limit - i, static_cast<std::size_t>(kBlockSymbols - m_symbolCount)});
      AddLiterals(d + i, literals);
      i += literals;
    } else {
      const std::size_t available = m_end - i;
      const unsigned char previous = d[i - 1];
      if (available >= kMinMatch && d[i] == previous && d[i + 1] == previous && d[i + 2] == previous) {
        const std::size_t most = std::min(kLookAhead, available);
        std::size_t run = kMinMatch;
        const std::uint64_t pattern = 0x0101010101010101ull * previous;
        while (run + 8 <= most) {
          const std::uint64_t diff = Load64(d + i + run) ^ pattern;
          if (diff) {
            run += static_cast<std::size_t>(LowestSetByte(diff));
            goto counted;
          }
          run += 8;
        }
        while (run < most && d[i + run] == previous) ++run;
      counted:
        AddRun(run);
        i += run;
      } else {
        AddLiterals(d + i, 1);
        ++i;
      }
    }
    if (m_symbolCount == kBlockSymbols && !FlushBlock(false)) return false;
  }
  m_position = i;
  return true;
}

bool RunLengthDeflater::FlushBlock(bool last) {
  m_trees.Clear();
  for (int n = 0; n < kLiterals; ++n) {
    m_literalFrequency[n] = m_byteCount[0][n] + m_byteCount[1][n] + m_byteCount[2][n] + m_byteCount[3][n];
  }
  for (int n = 0; n < kLiteralCodes; ++n) m_trees.literals.freq[n] = static_cast<std::uint16_t>(m_literalFrequency[n]);
  m_trees.distances.freq[0] = static_cast<std::uint16_t>(m_runs);  // every run is at distance 1
  m_trees.Build();

  std::uint64_t bestBytes = (m_trees.dynamicBits + 3 + 7) >> 3;
  const std::uint64_t fixedBytes = (m_trees.fixedBits + 3 + 7) >> 3;
  if (fixedBytes <= bestBytes) bestBytes = fixedBytes;
  if (m_blockBytes + 4 <= bestBytes) return false;  // zlib stores this block if it still can
  const bool fixed = fixedBytes == bestBytes;

  // The block and the bits still pending fit in bestBytes + 1, and each write may store 8 bytes.
  const std::size_t start = m_stream.size();
  m_stream.resize(start + bestBytes + 16);
  // The bits of the previous block not yet written are kept in m_pending.
  BitWriter out{m_pending, m_pendingCount, m_stream.data() + start};
  out.Put((fixed ? 2u : 4u) + (last ? 1u : 0u), 3);

  // Literal and run codes, the run's extra bits and distance code 1 joined in one (at most 25 bits).
  struct Code {
    std::uint32_t bits;
    int count;
  };
  Code table[512];
  const FixedCodes& fixedCodes = Fixed();
  const std::uint16_t* literalCode = fixed ? fixedCodes.literalCode : m_trees.literals.code;
  const std::uint8_t* fixedLength = fixedCodes.literalLength;
  auto literalLength = [&](int n) -> int { return fixed ? fixedLength[n] : m_trees.literals.len[n]; };
  const std::uint32_t distanceCode = fixed ? fixedCodes.distanceCode[0] : m_trees.distances.code[0];
  const int distanceLength = fixed ? 5 : m_trees.distances.len[0];
  for (int n = 0; n < kLiterals; ++n) table[n] = {literalCode[n], literalLength(n)};
  if (m_runs > 0) {
    for (int lc = 0; lc < 256; ++lc) {
      const int code = LengthCodes()[lc];
      const int symbol = kLiterals + 1 + code;
      const int extra = kExtraLengthBits[code];
      const int length = literalLength(symbol);
      std::uint32_t bits = literalCode[symbol];
      if (extra > 0) bits |= static_cast<std::uint32_t>(lc - BaseLengths()[code]) << length;
      bits |= distanceCode << (length + extra);
      table[256 + lc] = {bits, length + extra + distanceLength};
    }
  }
  if (!fixed) m_trees.SendTrees([&out](std::uint32_t bits, int count) { out.Put(bits, count); });
  const std::uint16_t* symbols = m_symbols.data();
  for (int s = 0; s < m_symbolCount; ++s) {
    const Code& code = table[symbols[s]];
    out.Put(code.bits, code.count);
  }
  out.Put(literalCode[kEndOfBlock], literalLength(kEndOfBlock));
  if (last) out.AlignToByte();
  m_stream.resize(static_cast<std::size_t>(out.out - m_stream.data()));
  m_pending = out.bits;
  m_pendingCount = out.count;

  std::fill(m_literalFrequency, m_literalFrequency + kLiteralCodes, 0);
  std::fill(&m_byteCount[0][0], &m_byteCount[0][0] + 4 * kLiterals, 0);
  m_literalFrequency[kEndOfBlock] = 1;
  m_runs = 0;
  m_symbolCount = 0;
  m_blockBytes = 0;
  return true;
}

}  // namespace tessaly
