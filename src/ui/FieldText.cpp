/*
 * Turns field text into numbers and back; a refused text gives an empty optional. Both parsers
 * trim the text, convert it with from_chars, which ignores the locale, and then insist that
 * nothing is left over. Formatting replaces a locale's comma, so that the written text can be
 * parsed again.
 */
#include "ui/FieldText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tessaly::ui {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text without surrounding white space and without one leading '+', which from_chars refuses.
std::string_view Core(const std::string& text) {
  std::string_view view(text);
  while (!view.empty() && IsSpace(view.front())) view.remove_prefix(1);
  while (!view.empty() && IsSpace(view.back())) view.remove_suffix(1);
  // A plus is dropped only when no second sign follows; otherwise "+-5" would be accepted as -5.
  if (view.size() > 1 && view.front() == '+' && view[1] != '-' && view[1] != '+') view.remove_prefix(1);
  return view;
}

}  // namespace

std::optional<int> ParseIntField(const std::string& text) {
  const std::string_view core = Core(text);
  if (core.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(core.data(), core.data() + core.size(), value);
  // from_chars stops at the first character it cannot use: "2.5" would give 2 with the end at the
  // point, hence the comparison.
  if (error != std::errc() || end != core.data() + core.size()) return std::nullopt;
  return value;
}

std::optional<float> ParseFloatField(const std::string& text) {
  const std::string_view core = Core(text);
  if (core.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(core.data(), core.data() + core.size(), value, std::chars_format::general);
  if (error != std::errc() || end != core.data() + core.size()) return std::nullopt;
  // from_chars reads "inf" and "nan" as numbers, and 1e39 fits a double but not a float.
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return std::nullopt;
  return static_cast<float>(value);
}

std::string FormatIntField(int value) { return std::to_string(value); }

std::string FormatFloatField(float value) {
  char buffer[32];
  // Six digits can round: 0.1234567 is shown as 0.123457, and a later read stores that shorter
  // number.
  std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(value));
  // A comma would appear under some locales; the fields always use the point.
  for (char& c : buffer) {
    if (c == ',') c = '.';
  }
  return buffer;
}

}  // namespace tessaly::ui
