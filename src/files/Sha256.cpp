#include "files/Sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <openssl/evp.h>

namespace tessaly {

namespace {

// Closes the descriptor on every path out of DigestFile.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void Sha256::FreeContext::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) {
  if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

void Sha256::Update(const void* data, std::size_t size) {
  if (size > 0) EVP_DigestUpdate(m_context.get(), data, size);
}

std::string Sha256::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(m_context.get(), digest, &size);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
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
