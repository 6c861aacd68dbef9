#include "files/TextStream.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

bool CheckReadableInput(int fd, const std::string& path, std::string& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = path + ": cannot read the file (" + std::strerror(errno) + ")";
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = path + ": is a folder, not a file";
    return false;
  }
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) {
    error = path + ": is not a regular file";
    return false;
  }
  return true;
}

namespace {

// How long a pipe may stay without a writer: a script that hands one over opens its end at once.
constexpr auto kWriterWait = std::chrono::seconds(3);

// A pipe opened without waiting: waits up to kWriterWait for a program to open its other end, keeping
// in pending what it wrote already. False, with error set, when none comes.
bool AwaitWriter(int fd, const std::string& path, std::string& pending, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + kWriterWait;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0 || (n < 0 && errno == EAGAIN)) {  // a writer: its bytes so far, or none yet
      if (n > 0) pending.assign(buffer, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno != EINTR) {
      error = path + ": cannot read the file (" + std::strerror(errno) + ")";
      return false;
    }
    // No writer now (a read of a pipe without one ends at once).
    if (std::chrono::steady_clock::now() >= deadline) {
      error = path + ": no program writes to this pipe";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int OpenInput(const std::string& path, std::string& error, std::string& pending) {
  pending.clear();
  // The open itself must not wait: on a pipe that no program writes to it would wait for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": cannot open the file (" + std::strerror(errno) + ")";
    return -1;
  }
  struct stat info {};
  if (!CheckReadableInput(fd, path, error) || (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) &&
                                               !AwaitWriter(fd, path, pending, error))) {
    ::close(fd);
    return -1;
  }
  // From here the reads wait for a slow writer; one that has gone ends the input.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

TextStream::~TextStream() {
  if (m_fd >= 0) ::close(m_fd);
}

bool TextStream::Open(const std::string& path, std::string& error) {
  m_path = path;
  std::string pending;
  m_fd = OpenInput(path, error, pending);
  // What a pipe's writer had written while the open waited for it is the first buffer.
  pending.copy(m_buffer, pending.size());
  m_end = pending.size();
  m_bytesRead = pending.size();
  // A pipe is read only up to the reader's bound.
  return m_fd >= 0;
}

bool TextStream::Fill() {
  if (m_done) return false;
  if (m_bytesRead >= m_byteLimit) {
    m_limitReached = true;
    m_done = true;
    return false;
  }
  const std::uint64_t room = m_byteLimit - m_bytesRead;
  const size_t want = room < sizeof m_buffer ? static_cast<size_t>(room) : sizeof m_buffer;
  for (;;) {
    const ssize_t n = ::read(m_fd, m_buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      m_error = m_path + ": cannot read the file (" + std::strerror(errno) + ")";
      m_done = true;
      return false;
    }
    if (n == 0) {
      m_done = true;
      return false;
    }
    m_begin = 0;
    m_end = static_cast<size_t>(n);
    m_bytesRead += static_cast<std::uint64_t>(n);
    if (m_digest) m_digest->Update(m_buffer, static_cast<size_t>(n));
    return true;
  }
}

void TextStream::KeepDigest() {
  m_digest.emplace();
  m_digest->Update(m_buffer, m_end);  // the bytes the open read from a pipe
}

FileDigest TextStream::FinishDigest() {
  FileDigest digest;
  digest.size = m_bytesRead;
  if (m_digest) digest.sha256 = m_digest->FinishHex();
  m_digest.reset();
  return digest;
}

bool TextStream::Next(Token& token) {
  m_token.clear();
  m_tooLong = false;
  // Skip white space, counting lines.
  for (;;) {
    while (m_begin < m_end && IsSpace(m_buffer[m_begin])) {
      if (m_buffer[m_begin] == '\n') ++m_line;
      ++m_begin;
    }
    if (m_begin < m_end) break;
    if (!Fill()) return false;
  }
  token.line = m_line;
  // Collect the token, which may run over several buffers.
  size_t length = 0;
  for (;;) {
    const size_t start = m_begin;
    while (m_begin < m_end && !IsSpace(m_buffer[m_begin])) ++m_begin;
    const size_t take = m_begin - start;
    length += take;
    if (m_token.size() < kLongestToken) {
      m_token.append(m_buffer + start, std::min(take, kLongestToken - m_token.size()));
    }
    if (m_begin < m_end || !Fill()) break;  // the token ends at white space, the end or the limit
  }
  m_tooLong = length > kLongestToken;
  token.text = m_token;
  return true;
}

std::string ByteText(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1000000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else if (bytes >= 1000) {
    std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return text;
}

}  // namespace tessaly
