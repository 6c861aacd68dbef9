#pragma once
// The text files whose lines are records of numbers: each line split into its numbers, with its number.

#include <string>
#include <string_view>
#include <vector>

#include "files/TextScanner.h"

namespace tessaly {

// Calls take(lineNumber, line) for every line of content (counted from 1, without its '\n'), in place:
// a file of many megabytes is not copied line by line; stops when it returns false. False then.
template <typename Take>
bool ForEachLine(std::string_view content, Take take) {
  int number = 1;
  for (size_t start = 0; start < content.size(); ++number) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    if (!take(number, content.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// Calls take(lineNumber, numbers) for every line of content that holds any (lines counted from 1);
// stops when it returns false. Stops with an error naming the file and line at a token that is not a
// number. False when it stopped.
template <typename Take>
bool ForEachNumberLine(const std::string& path, const std::string& content, std::string& error, Take take) {
  std::vector<double> numbers;
  return ForEachLine(content, [&](int number, std::string_view line) {
    numbers.clear();
    TextScanner scanner(line);
    Token token;
    while (scanner.Next(token)) {
      double value = 0;
      if (ParseDouble(token.text, value) != NumberStatus::Ok) {
        error = path + ": line " + std::to_string(number) + ": " + Quote(token.text) + " is not a number";
        return false;
      }
      numbers.push_back(value);
    }
    return numbers.empty() || take(number, numbers);
  });
}

}  // namespace tessaly
