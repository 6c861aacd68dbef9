#include "files/MessageText.h"

namespace tessaly {

std::string CutLongWords(const std::string& text, size_t longest) {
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

}  // namespace tessaly
