#include "files/Sha256.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <openssl/evp.h>

namespace tessaly {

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

std::optional<FileDigest> DigestFile(const std::string& path, std::string* error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    if (error) *error = path + ": cannot open the file (" + std::strerror(errno) + ")";
    return std::nullopt;
  }
  Sha256 hash;
  FileDigest digest;
  std::vector<char> buffer(1 << 16);
  while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file.get())) {
    hash.Update(buffer.data(), read);
    digest.size += read;
  }
  if (std::ferror(file.get())) {
    if (error) *error = path + ": read error (" + std::strerror(errno) + ")";
    return std::nullopt;
  }
  digest.sha256 = hash.FinishHex();
  return digest;
}

}  // namespace tessaly
