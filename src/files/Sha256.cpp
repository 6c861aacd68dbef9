#include "files/Sha256.h"

#include "files/Sha256Blocks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace tessaly {

namespace {

// Closes the descriptor on every path out of DigestFile.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

constexpr std::uint32_t Rotate(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

Sha256::Sha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void CompressBlocksPortable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n, blocks += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = std::uint32_t(blocks[4 * i]) << 24 | std::uint32_t(blocks[4 * i + 1]) << 16 |
             std::uint32_t(blocks[4 * i + 2]) << 8 | std::uint32_t(blocks[4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                               kSha256RoundConstants[i] + w[i];
      const std::uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    state[4] += e, state[5] += f, state[6] += g, state[7] += h;
  }
}

void Sha256::Compress(const std::uint8_t* blocks, std::size_t count) {
  static const Sha256Blocks compress = ShaExtensionBlocks() ? ShaExtensionBlocks() : CompressBlocksPortable;
  compress(m_state.data(), blocks, count);
}

void Sha256::Update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  m_totalBytes += size;
  while (size > 0) {
    if (m_blockSize == 0 && size >= 64) {  // whole blocks straight from the input
      const std::size_t whole = size / 64 * 64;
      Compress(bytes, whole / 64);
      bytes += whole, size -= whole;
      continue;
    }
    const std::size_t take = std::min(size, 64 - m_blockSize);
    std::memcpy(m_block.data() + m_blockSize, bytes, take);
    m_blockSize += take, bytes += take, size -= take;
    if (m_blockSize == 64) {
      Compress(m_block.data(), 1);
      m_blockSize = 0;
    }
  }
}

std::string Sha256::FinishHex() {
  const std::uint64_t bits = m_totalBytes * 8;
  const std::uint8_t one = 0x80, zero = 0;
  Update(&one, 1);
  while (m_blockSize != 56) Update(&zero, 1);
  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = std::uint8_t(bits >> (56 - 8 * i));
  Update(length, 8);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint32_t word : m_state) {
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xf];
  }
  return hex;
}

std::optional<FileDigest> DigestFile(const std::string& path, std::string* error, std::uint64_t byteLimit) {
  auto fail = [&](const std::string& why) -> std::optional<FileDigest> {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  };
  // Without blocking: a pipe with no writer would hold the open for ever.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  const int fd = file.fd;
  if (fd < 0) return fail(std::string("cannot open the file (") + std::strerror(errno) + ")");
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(std::string("cannot read the file (") + std::strerror(errno) + ")");
  // A device such as /dev/zero never ends, and a pipe has been read already by the reader.
  if (!S_ISREG(info.st_mode)) return fail(S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file");
  if (static_cast<std::uint64_t>(info.st_size) > byteLimit) return fail("is larger than " + std::to_string(byteLimit) + " bytes");
  Sha256 hash;
  FileDigest digest;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t read = ::read(fd, buffer.data(), buffer.size());
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return fail(std::string("read error (") + std::strerror(errno) + ")");
    if (read == 0) break;
    hash.Update(buffer.data(), static_cast<std::size_t>(read));
    digest.size += static_cast<std::uint64_t>(read);
    // A file that grows while it is read is held to the same bound.
    if (digest.size > byteLimit) return fail("is larger than " + std::to_string(byteLimit) + " bytes");
  }
  digest.sha256 = hash.FinishHex();
  return digest;
}

}  // namespace tessaly
