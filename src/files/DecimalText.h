#pragma once

#include <string>

namespace tessaly {

// The shortest decimal text (in C notation, at most 17 significant digits) that reads back as exactly
// this double.
std::string ShortestDecimal(double value);

}  // namespace tessaly
