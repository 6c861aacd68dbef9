#pragma once
// The text of a parameter field and the number it stands for. Parsing ignores the user's locale: a
// field always takes "0.5", never "0,5".

#include <optional>
#include <string>

namespace tessaly::ui {

// A 32-bit integer with optional sign, surrounded by optional white space; nothing else.
std::optional<int> ParseIntField(const std::string& text);
// A finite decimal number (optional sign, digits, decimal point, exponent) that fits a float, surrounded
// by optional white space. "nan", "inf" and values beyond the float range are refused.
std::optional<float> ParseFloatField(const std::string& text);

std::string FormatIntField(int value);
// Up to 6 significant digits in the shortest general notation: 2, 0.5, 60, 1e+07.
std::string FormatFloatField(float value);

}  // namespace tessaly::ui
