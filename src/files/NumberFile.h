#pragma once
// The common reading of the geometry files: the first `count` numbers of a file, all required.

#include <string>
#include <vector>

namespace tessaly {

// Reads the first count numbers of the file (extra numbers are ignored). asFloat: each must round to a
// finite float. On failure returns false and sets error to a message naming the file, the number and
// its line, and what is wrong.
bool ReadNumbers(const std::string& path, int count, bool asFloat, std::vector<double>& numbers,
                 std::string& error);

}  // namespace tessaly
