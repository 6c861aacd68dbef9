#pragma once
// Messages echo what they were given: a file name, an option's value. A value of 100 kB would bury the
// message, so over-long words are cut in the middle, with the count of characters left out; control
// characters are written out.

#include <string>

namespace tessaly {

// Every run of non-blank characters longer than `longest` keeps its first and last characters around
// "...(N characters left out)...". Shorter text comes back unchanged.
std::string CutLongWords(const std::string& text, size_t longest = 300);

// Control characters (an escape sequence in a file name, a carriage return) as "\xHH", so that a
// message shows the name as it is instead of letting it drive the terminal. A message's own line
// ends stay.
std::string EscapeControlCharacters(const std::string& text);

}  // namespace tessaly
