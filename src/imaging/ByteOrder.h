#pragma once
// Integers of the image file headers, from their bytes in either order.

#include <cstdint>

namespace tessaly {

inline std::uint32_t Big32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint16_t Big16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t Little32(const unsigned char* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
inline std::uint16_t Little16(const unsigned char* p) { return static_cast<std::uint16_t>((p[1] << 8) | p[0]); }

}  // namespace tessaly
