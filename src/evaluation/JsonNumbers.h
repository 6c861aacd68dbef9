#pragma once
// The numbers and the layout of the JSON the command line writes (report.json, eval --json): numbers
// rounded to the digits they are worth, whole numbers without a fraction, null for a value JSON cannot
// hold (an infinite error, a missing median); two-space indentation, keys in the order they were set.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessaly {

// Rounded to `digits` significant digits.
nlohmann::ordered_json JsonNumber(double value, int digits = 6);
nlohmann::ordered_json JsonNumber(const std::optional<double>& value, int digits = 6);

// The text of a file: indented, ending in a newline. Bytes that are not UTF-8 (a path is any bytes)
// become U+FFFD instead of stopping the write.
std::string JsonText(const nlohmann::ordered_json& value);

}  // namespace tessaly
