/*
 * Collects a fixed count of numbers from a token stream, stopping at the first problem. Each token
 * passes through the length check, the parse and the range check before it is stored, so the size
 * of the list also tells which number a message is about. After a failure the list still holds the
 * numbers read before it, so callers must go by the return value.
 */
#include "files/NumberFile.h"

#include "files/TextStream.h"

namespace tessaly {

bool ReadNumbers(const std::string& path, int count, bool asFloat, std::vector<double>& numbers,
                 std::string& error, std::string* warning) {
  numbers.clear();
  TextStream stream;
  if (!stream.Open(path, error)) return false;
  stream.SetByteLimit(kGeometryFileByteLimit);
  Token token;
  while (static_cast<int>(numbers.size()) < count) {
    if (!stream.Next(token)) {
      if (!stream.Error().empty()) {
        error = stream.Error();
        return false;
      }
      error = path + ": holds " + std::to_string(numbers.size()) + " number" + (numbers.size() == 1 ? "" : "s") +
              (stream.LimitReached() ? " in its first " + ByteText(kGeometryFileByteLimit) : "") + ", " +
              std::to_string(count) + " needed";
      return false;
    }
    const std::string where = path + ": line " + std::to_string(token.line) + ": number " +
                              std::to_string(numbers.size() + 1) + " ";
    if (stream.TokenTooLong()) {
      error = where + Quote(token.text) + " is not a number (more than " +
              std::to_string(TextStream::kLongestToken) + " characters)";
      return false;
    }
    double value = 0;
    NumberStatus status;
    // Parsed as a float and then widened, which is exact, so a caller that casts back to float
    // gets the same value.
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
  // One look further: anything after the numbers is not used, and the user may want to know.
  if (warning && stream.Next(token)) {
    *warning = path + ": holds more than " + std::to_string(count) + " numbers; the first " +
               std::to_string(count) + " were read";
  }
  return true;
}

}  // namespace tessaly
