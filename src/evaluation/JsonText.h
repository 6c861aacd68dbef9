#pragma once
// The few pieces of JSON the command line writes: quoted strings and numbers (null for a value that
// JSON cannot hold, such as an infinite error or a missing median).

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace tessaly {

inline std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Up to `digits` significant digits, shortest form.
inline std::string JsonNumber(double value, int digits = 6) {
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

inline std::string JsonNumber(const std::optional<double>& value, int digits = 6) {
  return value ? JsonNumber(*value, digits) : "null";
}

}  // namespace tessaly
