/*
 * Replaces the {keyword} marks of a message in one pass from left to right, so what spell returns
 * is not searched again.
 */
#include "pipeline/RequestError.h"

#include <algorithm>

namespace tessaly {

namespace {

// A keyword starts with a lower-case letter and holds lower-case letters, digits and '_' (max_corners1).
bool IsKeyword(const std::string& word) {
  auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
  return !word.empty() && letter(word[0]) && std::all_of(word.begin(), word.end(), [&letter](char c) {
           return letter(c) || (c >= '0' && c <= '9') || c == '_';
         });
}

}  // namespace

std::string SpellKeywords(const std::string& text, const std::function<std::string(const std::string&)>& spell) {
  std::string spelled;
  size_t from = 0;
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    const size_t close = text.find('}', open);
    if (close == std::string::npos) break;
    const std::string word = text.substr(open + 1, close - open - 1);
    // from stays where it was, so the rejected brace goes out with the next piece copied. The
    // search goes on just after that brace: in "{a {list}" the first one stays as text and {list}
    // is still replaced.
    if (!IsKeyword(word)) continue;
    spelled += text.substr(from, open - from) + spell(word);
    from = close + 1;
  }
  return spelled + text.substr(from);
}

}  // namespace tessaly
