#pragma once
// Reads the white-space separated tokens of a text file as a stream, a buffer at a time, so that a
// reader holds only what it keeps and a pipe that never ends is stopped at a bound the reader sets.

#include <cstdint>
#include <optional>
#include <string>

#include "files/Sha256.h"
#include "files/TextScanner.h"

namespace tessaly {

// Whether an open descriptor is something a text reader may read to its end: a regular file or a pipe
// (a script may hand one over), not a folder or a device such as /dev/zero that never ends. Sets error,
// naming path, when not.
bool CheckReadableInput(int fd, const std::string& path, std::string& error);

// Opens path for reading as the text readers do: only what CheckReadableInput allows, and a pipe only
// when a program writes to it within a few seconds (the open would otherwise wait for ever); what that
// program wrote meanwhile is in pending, the first bytes of the input. Returns the descriptor, or -1
// with error set ("<path>: <what>").
int OpenInput(const std::string& path, std::string& error, std::string& pending);

class TextStream {
 public:
  // The longest token kept whole; a longer one is cut to this length and marked too long.
  static constexpr size_t kLongestToken = 4096;

  TextStream() = default;
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // Opens a regular file or a pipe; a folder or a device is refused. On failure returns false and sets
  // error to "<path>: <what>".
  bool Open(const std::string& path, std::string& error);
  // Stops reading after this many bytes (LimitReached() then tells why the tokens ended).
  void SetByteLimit(std::uint64_t bytes) { m_byteLimit = bytes; }
  // Digests every byte read (called before the first Next): a pipe cannot be read a second time to
  // record what it held.
  void KeepDigest();
  // The size and SHA-256 of the bytes read (after KeepDigest); the digest is spent afterwards.
  FileDigest FinishDigest();

  // The next token (its text valid until the next call), or false at the end of the input, at the byte
  // limit or on a read error (Error()).
  bool Next(Token& token);
  // True for the last token returned when it was longer than kLongestToken.
  bool TokenTooLong() const { return m_tooLong; }
  bool LimitReached() const { return m_limitReached; }
  const std::string& Error() const { return m_error; }
  int Line() const { return m_line; }
  std::uint64_t BytesRead() const { return m_bytesRead; }

 private:
  bool Fill();  // false at the end, the limit or an error

  int m_fd = -1;
  std::string m_path;
  char m_buffer[65536];
  size_t m_begin = 0, m_end = 0;
  std::uint64_t m_bytesRead = 0;
  std::uint64_t m_byteLimit = UINT64_MAX;
  std::optional<Sha256> m_digest;
  std::string m_token;
  bool m_tooLong = false;
  bool m_limitReached = false;
  bool m_done = false;
  std::string m_error;
  int m_line = 1;
};

// "1.0 MB", "250 kB": a byte count for messages.
std::string ByteText(std::uint64_t bytes);

}  // namespace tessaly
