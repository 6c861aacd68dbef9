#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "evaluation/JsonNumbers.h"

namespace tessaly {
namespace {

TEST(JsonNumbers, RoundedToTheirDigitsWholeNumbersWithoutFraction) {
  const struct {
    double value;
    int digits;
    const char* text;
  } cases[] = {
      {4, 9, "4"},
      {-3, 6, "-3"},
      {0.5, 9, "0.5"},
      {double(0.7f), 9, "0.699999988"},  // a float parameter keeps its nine significant digits
      {1.0 / 3, 6, "0.333333"},
      {123.4567891, 6, "123.457"},
      {1234567.8, 6, "1234570"},  // rounded to a whole number: written as one
      {1e20, 6, "1e+20"},         // beyond the integers a double holds exactly: stays a double
      {2.5e-7, 6, "2.5e-07"},
      {std::numeric_limits<double>::infinity(), 6, "null"},
      {std::nan(""), 6, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonNumber(c.value, c.digits).dump(), c.text) << c.value;
  EXPECT_EQ(JsonNumber(std::optional<double>()).dump(), "null");
  EXPECT_EQ(JsonNumber(std::optional<double>(0.25)).dump(), "0.25");
}

TEST(JsonNumbers, TextKeepsKeyOrderAndSurvivesBytesThatAreNotUtf8) {
  nlohmann::ordered_json json;
  json["zeta"] = 1;
  json["alpha"] = std::string("a\xff\"b");
  EXPECT_EQ(JsonText(json), "{\n  \"zeta\": 1,\n  \"alpha\": \"a\xEF\xBF\xBD\\\"b\"\n}\n");
}

}  // namespace
}  // namespace tessaly
