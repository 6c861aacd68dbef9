#include "files/NumberFile.h"

#include "files/TextScanner.h"

namespace tessaly {

bool ReadNumbers(const std::string& path, int count, bool asFloat, std::vector<double>& numbers,
                 std::string& error) {
  numbers.clear();
  std::string content;
  if (!ReadWholeFile(path, content, error)) return false;
  TextScanner scanner(content);
  Token token;
  while (static_cast<int>(numbers.size()) < count) {
    if (!scanner.Next(token)) {
      error = path + ": holds " + std::to_string(numbers.size()) + " number" +
              (numbers.size() == 1 ? "" : "s") + ", " + std::to_string(count) + " needed";
      return false;
    }
    const std::string where = path + ": line " + std::to_string(token.line) + ": number " +
                              std::to_string(numbers.size() + 1) + " ";
    double value = 0;
    NumberStatus status;
    if (asFloat) {
      float single = 0;
      status = ParseFloat(token.text, single);
      value = single;
    } else {
      status = ParseDouble(token.text, value);
    }
    if (status == NumberStatus::NotANumber) {
      error = where + Quote(token.text) + " is not a number";
      return false;
    }
    if (status == NumberStatus::OutOfRange) {
      error = where + Quote(token.text) + " is too large";
      return false;
    }
    numbers.push_back(value);
  }
  return true;
}

}  // namespace tessaly
