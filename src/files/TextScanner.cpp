/*
 * Turns a file into text, text into tokens and tokens into numbers. ReadWholeFile drains the
 * descriptor into one string, TextScanner walks such a text once and hands out views with their
 * line numbers, and the parsers judge one token at a time. They check the spelling before
 * std::from_chars converts, and set their output only when they return Ok, so a refused token
 * leaves the caller's value as it was.
 */
#include "files/TextScanner.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/TextStream.h"

namespace tessaly {

namespace {

// Compared directly, so the result does not depend on the locale, and bytes above 0x7f belong to
// tokens.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Closes the descriptor on every path out of ReadWholeFile.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error) {
  // For a pipe, content already holds the first bytes its writer sent, so the loop below must
  // append and not overwrite.
  Descriptor file{OpenInput(path, error, content)};
  if (file.fd < 0) return false;
  // A regular file's size is known: the text is held once at its size, not grown by doubling.
  struct stat info {};
  if (::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // Only a hint: the loop still reads until the end, so a file that changes size meanwhile is
    // taken as read.
    content.reserve(content.size() + static_cast<size_t>(info.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = path + ": cannot read the file (" + std::strerror(errno) + ")";
      // Drops the part read so far, so that a failure does not leave a truncated text behind.
      content.clear();
      return false;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool TextScanner::Next(Token& token) {
  while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) {
    // Line ends are counted only while skipping, so a token's line is settled before its first
    // character is taken.
    if (m_text[m_pos] == '\n') ++m_line;
    ++m_pos;
  }
  if (m_pos == m_text.size()) return false;
  const size_t start = m_pos;
  while (m_pos < m_text.size() && !IsSpace(m_text[m_pos])) ++m_pos;
  // A view into the scanned text, not a copy: that text must outlive the token.
  token.text = m_text.substr(start, m_pos - start);
  token.line = m_line;
  return true;
}

bool IsParameterNumber(double value) { return std::isfinite(static_cast<float>(value)); }

NumberStatus ParseDouble(std::string_view text, double& value) {
  // Check the grammar first: from_chars alone would also take "inf", "nan" and would refuse a '+'.
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t mantissaStart = i;
  size_t integerDigits = 0, fractionDigits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++integerDigits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++fractionDigits;
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." and "-" do not.
  if (integerDigits + fractionDigits == 0) return NumberStatus::NotANumber;
  const size_t mantissaEnd = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t exponentDigits = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == exponentDigits) return NumberStatus::NotANumber;
  }
  if (i != text.size()) return NumberStatus::NotANumber;

  const char* first = text.data() + mantissaStart;
  const char* last = text.data() + text.size();
  double parsed = 0;
  // Starts after the sign, which is applied at the end; "-0" therefore gives negative zero.
  const std::from_chars_result result = std::from_chars(first, last, parsed, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range either way; tell overflow from underflow by the decimal position of the first
    // non-zero digit, shifted by the exponent.
    long position = 0;  // 10^position is the order of magnitude of the mantissa's leading digit
    bool found = false;
    long digitIndex = 0;
    for (size_t k = mantissaStart; k < mantissaEnd && !found; ++k) {
      if (text[k] == '.') continue;
      if (text[k] != '0') {
        // In "0.001" the 1 has digitIndex 3 and there is one integer digit, so position is 1 - 1 -
        // 3 = -3. In "123" the leading digit gives 3 - 1 - 0 = 2.
        position = static_cast<long>(integerDigits) - 1 - digitIndex;
        found = true;
      }
      ++digitIndex;
    }
    long exponent = 0;
    if (mantissaEnd < text.size()) {
      size_t k = mantissaEnd + 1;
      bool negativeExponent = false;
      if (text[k] == '+' || text[k] == '-') negativeExponent = text[k++] == '-';
      // The cap keeps a long run of exponent digits from overflowing the long.
      for (; k < text.size(); ++k) exponent = std::min(exponent * 10 + (text[k] - '0'), 100000L);
      if (negativeExponent) exponent = -exponent;
    }
    // "123e400" gives 2 + 400 = 402, an overflow; "0.001e-400" gives -3 - 400 = -403, which
    // becomes 0. Values near 1 never get here, so the sign of the sum decides.
    if (found && position + exponent > 0) return NumberStatus::OutOfRange;
    parsed = 0;
  } else if (result.ec != std::errc() || result.ptr != last) {
    return NumberStatus::NotANumber;
  }
  value = negative ? -parsed : parsed;
  return NumberStatus::Ok;
}

NumberStatus ParseFloat(std::string_view text, float& value) {
  double parsed = 0;
  const NumberStatus status = ParseDouble(text, parsed);
  if (status != NumberStatus::Ok) return status;
  // Half a unit in the last place above FLT_MAX already rounds to infinity.
  const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  // A value exactly at the limit is refused too, because the tie rounds to even, which here is
  // infinity.
  if (std::fabs(parsed) >= limit) return NumberStatus::OutOfRange;
  value = static_cast<float>(parsed);
  return NumberStatus::Ok;
}

NumberStatus ParseInt(std::string_view text, int& value) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Refuses an empty token and a lone sign, which also guarantees that text[0] exists below.
  if (i == text.size()) return NumberStatus::NotANumber;
  // With only digits after the sign, "+-5" is refused here, before skipping the '+' could turn it
  // into "-5".
  for (size_t k = i; k < text.size(); ++k) {
    if (!IsDigit(text[k])) return NumberStatus::NotANumber;
  }
  // from_chars takes a '-' but not a '+'.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  int parsed = 0;
  const std::from_chars_result result = std::from_chars(first, text.data() + text.size(), parsed);
  // For example "2147483648", one above the largest 32-bit int.
  if (result.ec == std::errc::result_out_of_range) return NumberStatus::OutOfRange;
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return NumberStatus::NotANumber;
  value = parsed;
  return NumberStatus::Ok;
}

std::string Quote(std::string_view text) {
  constexpr size_t kLongest = 24;
  std::string quoted = "\"";
  for (size_t k = 0; k < text.size() && k < kLongest; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    // The unsigned copy matters: with a signed char, bytes from 0x80 up would compare as negative.
    // Each byte of a multi-byte character becomes its own '?'.
    quoted += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  // The dots go inside the quotes and come on top of the 24 characters.
  if (text.size() > kLongest) quoted += "...";
  return quoted + "\"";
}

}  // namespace tessaly
