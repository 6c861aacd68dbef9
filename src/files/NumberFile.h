#pragma once
// The common reading of the geometry files: the first `count` numbers of a file, all required.

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

// No geometry file needs this much text: a pipe or a file that goes on beyond it is not read further.
constexpr std::uint64_t kGeometryFileByteLimit = 1 << 20;

// Reads the first count numbers of the file as a stream. asFloat: each must round to a finite float. On
// failure returns false and sets error to a message naming the file, the number and its line, and what
// is wrong. More numbers after them are not read; if warning is given, it is set when the file holds
// more (naming the file and the count used).
bool ReadNumbers(const std::string& path, int count, bool asFloat, std::vector<double>& numbers,
                 std::string& error, std::string* warning = nullptr);

}  // namespace tessaly
