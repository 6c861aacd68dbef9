#pragma once
// The fuzz input as a file the readers open by name: an anonymous in-memory file, named through
// /proc/self/fd, so that no run touches the disk and the real path-taking readers are exercised.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tessaly::fuzz {

class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, size_t size) {
    m_fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (m_fd < 0) Fail("memfd_create");
    for (size_t done = 0; done < size;) {
      const ssize_t written = write(m_fd, data + done, size - done);
      if (written <= 0) Fail("write");
      done += static_cast<size_t>(written);
    }
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
  }
  explicit MemoryFile(const std::string& text)
      : MemoryFile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) {}
  ~MemoryFile() { close(m_fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  [[noreturn]] static void Fail(const char* what) {
    std::perror(what);
    std::abort();
  }
  int m_fd = -1;
  std::string m_path;
};

// A property the code under test promises and the input broke: the fuzzer reports it as a crash.
inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace tessaly::fuzz
