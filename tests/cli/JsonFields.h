#pragma once
// Reads one number out of the flat JSON the command line prints: enough for the tests, which know
// every key occurs once.

#include <cstdlib>
#include <string>

namespace tessaly::test {

// The number after "key": ; NaN when the key is missing or its value is not a number (null).
inline double JsonField(const std::string& json, const std::string& key) {
  const std::string marker = "\"" + key + "\": ";
  const std::string::size_type at = json.find(marker);
  if (at == std::string::npos) return std::nan("");
  const char* start = json.c_str() + at + marker.size();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  return end == start ? std::nan("") : value;
}

}  // namespace tessaly::test
