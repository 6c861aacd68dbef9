#pragma once
// The Adler-32 checksum that ends a zlib stream, with the value of zlib's adler32(). Where the processor
// has AVX2 it sums 32 bytes a step: the checksum took a fifth of the PNG writer's time on zlib's
// byte-by-byte loop.

#include <cstddef>
#include <cstdint>

namespace tessaly {

// The checksum of `size` more bytes after one whose checksum was `adler` (1 for none).
std::uint32_t UpdateAdler32(std::uint32_t adler, const unsigned char* data, std::size_t size);

// The same, one byte at a time on any processor: the reference the vector path is tested against.
std::uint32_t UpdateAdler32Bytewise(std::uint32_t adler, const unsigned char* data, std::size_t size);

}  // namespace tessaly
