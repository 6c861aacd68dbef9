#pragma once
// SHA-256 of bytes and of files, for recording exactly which inputs a result came from. The digest is
// libcrypto's (OpenSSL), which picks the processor's SHA extensions where there are any.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct evp_md_ctx_st;

namespace tessaly {

class Sha256 {
 public:
  // Throws std::bad_alloc where libcrypto cannot set up a digest.
  Sha256();
  void Update(const void* data, std::size_t size);
  // The digest as 64 lowercase hexadecimal digits. The object is spent afterwards.
  std::string FinishHex();

 private:
  struct FreeContext {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, FreeContext> m_context;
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
