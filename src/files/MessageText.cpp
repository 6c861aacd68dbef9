/*
 * Makes text fit to show in a message, in two independent passes that each build a new string: one
 * shortens over-long words, the other spells out control bytes.
 */
#include "files/MessageText.h"

namespace tessaly {

std::string CutLongWords(const std::string& text, size_t longest) {
  // With longest 300 these are 200 and 50, so a word of 301 characters loses 51. Their sum never
  // exceeds longest, so the subtraction below cannot wrap.
  const size_t head = longest * 2 / 3, tail = longest / 6;
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
    const size_t length = end - start;
    if (length > longest) {
      out.append(text, start, head);
      out += "...(" + std::to_string(length - head - tail) + " characters left out)...";
      out.append(text, end - tail, tail);
    } else {
      out.append(text, start, length);
    }
    if (end < text.size()) out += text[end++];
    start = end;
  }
  return out;
}

std::string EscapeControlCharacters(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative and get
    // escaped.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7f) {
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tessaly
