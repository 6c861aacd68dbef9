/*
 * Turns a double into text, trying 15, 16 and then 17 significant digits until it reads back
 * equal.
 */
#include "files/DecimalText.h"

#include <cstdio>
#include <cstdlib>

namespace tessaly {

std::string ShortestDecimal(double value) {
  char buffer[32];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

}  // namespace tessaly
