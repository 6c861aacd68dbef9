#include "imaging/RunLengthDeflate.h"

#include <algorithm>
#include <cstring>

#include "imaging/Adler32.h"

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
  // 16 bytes past the input stay readable for whole-vector loads.
  const std::size_t needed = m_end + size + 16;
  if (needed > m_input.size()) {
    // Only the byte before the next one to code is needed of what was coded.
    const std::size_t drop = m_position > 0 ? m_position - 1 : 0;
    if (drop > 0) {
      std::memmove(m_input.data(), m_input.data() + drop, m_end - drop);
      m_end -= drop;
      m_position -= drop;
    }
    if (m_end + size + 16 > m_input.size()) m_input.resize(std::max(m_end + size, kChunk + kLookAhead) + 64);
  }
  return m_input.data() + m_end;
}

void RunLengthDeflater::Commit(std::size_t size) {
  m_adler = UpdateAdler32(m_adler, m_input.data() + m_end, size);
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

inline void RunLengthDeflater::AddLiterals(const unsigned char* bytes, std::size_t count) {
  std::uint16_t* symbols = m_symbols.data() + m_symbolCount;
  std::size_t i = 0;
#if defined(__SSE2__)
  // The symbol buffer has room for 16 past the block's end.
  for (; i < count; i += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(symbols + i), _mm_unpacklo_epi8(sixteen, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(symbols + i + 8), _mm_unpackhi_epi8(sixteen, _mm_setzero_si128()));
  }
#else
  for (; i < count; ++i) symbols[i] = bytes[i];
#endif
  // Four counts per byte value, so that repeated values do not wait for each other's increments.
  i = 0;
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

inline void RunLengthDeflater::AddRun(std::size_t length) {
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
    // A run starts where a byte and the three after it are equal: find the next such position among
    // the next sixteen, or look at this one alone near the end of the input.
    std::size_t literals = 1;
    bool runFollows = false;
#if defined(__SSE2__)
    if (i + 18 <= m_end) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i - 1));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 2));
      const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c)), _mm_cmpeq_epi8(c, e));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(same));
      literals = mask ? static_cast<std::size_t>(__builtin_ctz(mask)) : 16;
      runFollows = mask != 0;
    } else
#endif
    {
      const unsigned char previous = d[i - 1];
      runFollows = m_end - i >= kMinMatch && d[i] == previous && d[i + 1] == previous && d[i + 2] == previous;
      literals = runFollows ? 0 : 1;
    }
    if (literals > 0) {
      const std::size_t room = static_cast<std::size_t>(kBlockSymbols - m_symbolCount);
      if (literals > room || literals > limit - i) {
        literals = std::min(room, limit - i);
        runFollows = false;  // the run is found again from where these literals end
      }
      AddLiterals(d + i, literals);
      i += literals;
      if (m_symbolCount == kBlockSymbols && !FlushBlock(false)) return false;
    }
    if (runFollows && i < limit) {
      const std::size_t most = std::min(kLookAhead, m_end - i);
      const unsigned char previous = d[i - 1];
      const std::uint64_t pattern = 0x0101010101010101ull * previous;
      std::size_t run = kMinMatch;
      for (;;) {
        if (run + 8 > most) {
          while (run < most && d[i + run] == previous) ++run;
          break;
        }
        const std::uint64_t diff = Load64(d + i + run) ^ pattern;
        if (diff) {
          run += static_cast<std::size_t>(LowestSetByte(diff));
          break;
        }
        run += 8;
      }
      run = std::min(run, most);
      AddRun(run);
      i += run;
      if (m_symbolCount == kBlockSymbols && !FlushBlock(false)) return false;
    }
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
  Code table[512] = {};
  const FixedCodes& fixedCodes = Fixed();
  const std::uint16_t* literalCode = fixed ? fixedCodes.literalCode : m_trees.literals.code;
  const std::uint8_t* fixedLength = fixedCodes.literalLength;
  auto literalLength = [&](int n) -> int { return fixed ? fixedLength[n] : m_trees.literals.len[n]; };
  const std::uint32_t distanceCode = fixed ? fixedCodes.distanceCode[0] : m_trees.distances.code[0];
  const int distanceLength = fixed ? 5 : m_trees.distances.len[0];
  // Only symbols of the block get an entry (the length just past a tree's last code is a guard).
  for (int n = 0; n < kLiterals; ++n) {
    if (m_literalFrequency[n] != 0) table[n] = {literalCode[n], literalLength(n)};
  }
  if (m_runs > 0) {
    const int* baseLength = BaseLengths();
    for (int lc = 0; lc < 256; ++lc) {
      const int code = m_lengthCode[lc];
      const int symbol = kLiterals + 1 + code;
      if (m_literalFrequency[symbol] == 0) continue;
      const int extra = kExtraLengthBits[code];
      const int length = literalLength(symbol);
      std::uint32_t bits = literalCode[symbol];
      if (extra > 0) bits |= static_cast<std::uint32_t>(lc - baseLength[code]) << length;
      bits |= distanceCode << (length + extra);
      table[256 + lc] = {bits, length + extra + distanceLength};
    }
  }
  if (!fixed) m_trees.SendTrees([&out](std::uint32_t bits, int count) { out.Put(bits, count); });
  // Several symbols at a time, as many as always fit beside the 7 pending bits (56 bits).
  int longest = 0;
  for (const Code& code : table) longest = std::max(longest, code.count);
  const std::uint16_t* symbols = m_symbols.data();
  const int count = m_symbolCount;
  int s = 0;
  if (4 * longest <= 56) {
    for (; s + 4 <= count; s += 4) {
      const Code a = table[symbols[s]], b = table[symbols[s + 1]], c = table[symbols[s + 2]], e = table[symbols[s + 3]];
      const int ab = a.count + b.count, abc = ab + c.count;
      out.Put(a.bits | static_cast<std::uint64_t>(b.bits) << a.count | static_cast<std::uint64_t>(c.bits) << ab |
                  static_cast<std::uint64_t>(e.bits) << abc,
              abc + e.count);
    }
  } else if (3 * longest <= 56) {
    for (; s + 3 <= count; s += 3) {
      const Code a = table[symbols[s]], b = table[symbols[s + 1]], c = table[symbols[s + 2]];
      const int ab = a.count + b.count;
      out.Put(a.bits | static_cast<std::uint64_t>(b.bits) << a.count | static_cast<std::uint64_t>(c.bits) << ab,
              ab + c.count);
    }
  }
  for (; s + 2 <= count; s += 2) {
    const Code a = table[symbols[s]], b = table[symbols[s + 1]];
    out.Put(a.bits | static_cast<std::uint64_t>(b.bits) << a.count, a.count + b.count);
  }
  if (s < count) out.Put(table[symbols[s]].bits, table[symbols[s]].count);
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
