#pragma once
// A zlib stream of literals only: every byte coded by a Huffman code of its block, no searching for
// repeated strings. On filtered photographs, the pictures of a run, the search for repeats finds little:
// this codes a 6.6-megapixel picture in about a third of the time of libdeflate's fastest level, to a
// smaller file. Any inflater reads it (RFC 1950 and 1951: dynamic blocks, complete codes).

#include <cstddef>

namespace tessaly {

// The most bytes LiteralZlibCompress writes for `size` input bytes.
std::size_t LiteralZlibBound(std::size_t size);

// Writes the zlib stream of in[0, size) to out, which has room for LiteralZlibBound(size) bytes, and
// returns its length. The bytes depend only on the input.
std::size_t LiteralZlibCompress(const unsigned char* in, std::size_t size, unsigned char* out);

}  // namespace tessaly
