#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/DeflateTrees.h"

namespace tessaly {

// A zlib stream with the bytes zlib 1.2.13 writes at level 1 with the run-length strategy (Z_RLE) and
// memLevel 8, however its input is split: each byte is a literal or continues a run of 3 to 258 copies
// of the byte before it, a block ends every 16383 symbols, and each block takes fixed or dynamic codes
// as zlib's trees.c decides. zlib would store a block whose bytes are no smaller compressed, but only
// while they are still in its window, which depends on how its input was fed; such a block is not
// written here: Compress and Finish then return false and the caller encodes with zlib itself.
class RunLengthDeflater {
 public:
  // Appends to `stream`; `windowBits` (9..15) only goes into the stream's header.
  RunLengthDeflater(std::vector<unsigned char>& stream, int windowBits);

  // Room for `size` more input bytes, to be filled and then handed over with Commit.
  unsigned char* Space(std::size_t size);
  void Commit(std::size_t size);

  // Codes what the input so far decides; false when a block would be stored.
  bool Compress();
  // Codes the rest, the last block and the checksum; false when a block would be stored.
  bool Finish();

 private:
  static constexpr int kBlockSymbols = 16383;

  bool Parse(std::size_t limit);
  void AddLiterals(const unsigned char* bytes, std::size_t count);
  void AddRun(std::size_t length);
  bool FlushBlock(bool last);

  std::vector<unsigned char>& m_stream;
  std::vector<unsigned char> m_input;
  std::size_t m_position = 0;  // next byte of m_input to code; the byte before it is kept
  std::size_t m_end = 0;
  bool m_first = true;
  std::uint32_t m_adler = 1;

  std::vector<std::uint16_t> m_symbols;  // literal byte, or 256 + run length - 3
  int m_symbolCount = 0;
  std::uint32_t m_literalFrequency[deflate::kLiteralCodes] = {};
  std::uint32_t m_byteCount[4][deflate::kLiterals] = {};
  std::uint32_t m_runs = 0;
  std::uint64_t m_blockBytes = 0;
  deflate::BlockTrees m_trees;
  const std::uint8_t* m_lengthCode;

  std::uint64_t m_pending = 0;  // bits of the last block not yet in m_stream (fewer than 8)
  int m_pendingCount = 0;
};

}  // namespace tessaly
