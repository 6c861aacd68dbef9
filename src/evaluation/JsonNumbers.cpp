/*
 * Turns numbers into JSON values rounded by way of their decimal text, and JSON values into the
 * text of a file.
 */
#include "evaluation/JsonNumbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tessaly {

nlohmann::ordered_json JsonNumber(double value, int digits) {
  if (!std::isfinite(value)) return nullptr;
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  // Reading the printed digits back does the rounding: with 6 digits 3.14159265 becomes 3.14159,
  // and 1234567 becomes 1234570, so large whole numbers lose digits as well.
  const double rounded = std::strtod(text, nullptr);
  // Whole numbers are written as integers ("4", not "4.0"), as far as a double holds them exactly.
  if (rounded == std::floor(rounded) && std::fabs(rounded) < 9007199254740992.0) {
    // The limit of 2^53 also keeps this cast in range. A negative zero becomes a plain 0.
    return static_cast<std::int64_t>(rounded);
  }
  return rounded;
}

nlohmann::ordered_json JsonNumber(const std::optional<double>& value, int digits) {
  return value ? JsonNumber(*value, digits) : nlohmann::ordered_json(nullptr);
}

std::string JsonText(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace tessaly
