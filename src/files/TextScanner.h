#pragma once
// Reading the white-space separated numbers of the text files: the whole file, token by token, with the
// line each token starts on. Numbers follow the stream notation of `>>` into a double or an int and do
// not depend on the process locale.

#include <string>
#include <string_view>

namespace tessaly {

// Reads the whole file into content. On failure returns false and sets error to "<path>: <what>".
bool ReadWholeFile(const std::string& path, std::string& content, std::string& error);

struct Token {
  std::string_view text;
  int line = 0;  // counted from 1
};

// Splits text at white space (blank, tab, line end, vertical tab, form feed, carriage return).
class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : m_text(text) {}
  // The next token, or false at the end of the text.
  bool Next(Token& token);
  // The line the scanner stands on (after the last token returned).
  int Line() const { return m_line; }

 private:
  std::string_view m_text;
  size_t m_pos = 0;
  int m_line = 1;
};

enum class NumberStatus { Ok, NotANumber, OutOfRange };

// A whole token as a double: optional sign, digits with an optional decimal point, optional exponent.
// No hexadecimal, "inf" or "nan". A value too small for a double becomes 0 (or the nearest subnormal),
// as a stream read does; a value too large is OutOfRange.
NumberStatus ParseDouble(std::string_view text, double& value);
// A double that is also stored as a float: OutOfRange if it would not round to a finite float.
NumberStatus ParseFloat(std::string_view text, float& value);
// Whether a value given for a parameter (an option, a keyword) is one the tool takes: finite once stored
// as a float, so that "nan", "inf" and 1e39 are refused alike by every face.
bool IsParameterNumber(double value);
// A whole token as an int: optional sign and decimal digits; OutOfRange outside 32 bits.
NumberStatus ParseInt(std::string_view text, int& value);

// A token fit for a message: at most a few characters, unprintable bytes shown as '?'.
std::string Quote(std::string_view text);

}  // namespace tessaly
