#pragma once
// The text files whose lines are records of numbers: each line split into its numbers, with its number.

#include <sstream>
#include <string>
#include <vector>

#include "files/TextScanner.h"

namespace tessaly {

// Calls take(lineNumber, numbers) for every line of content that holds any (lines counted from 1);
// stops when it returns false. Stops with an error naming the file and line at a token that is not a
// number. False when it stopped.
template <typename Take>
bool ForEachNumberLine(const std::string& path, const std::string& content, std::string& error, Take take) {
  std::istringstream lines(content);
  std::string line;
  std::vector<double> numbers;
  for (int number = 1; std::getline(lines, line); ++number) {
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
    if (numbers.empty()) continue;
    if (!take(number, numbers)) return false;
  }
  return true;
}

}  // namespace tessaly
