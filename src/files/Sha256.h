#pragma once
// SHA-256 (FIPS 180-4) of bytes and of files, for recording exactly which inputs a result came from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessaly {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  // The digest as 64 lowercase hexadecimal digits. The object is spent afterwards.
  std::string FinishHex();

 private:
  void Compress(const std::uint8_t* blocks, std::size_t count);

  std::array<std::uint32_t, 8> m_state;
  std::array<std::uint8_t, 64> m_block{};
  std::size_t m_blockSize = 0;
  std::uint64_t m_totalBytes = 0;
};

struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;
};

// The size and SHA-256 of a regular file's contents; empty optional with *error naming the file when it
// cannot be read to its end, is no regular file (a device, a pipe: never opened in a way that could
// block) or holds more than byteLimit bytes (the bound its reader keeps).
std::optional<FileDigest> DigestFile(const std::string& path, std::string* error,
                                     std::uint64_t byteLimit = UINT64_MAX);

}  // namespace tessaly
