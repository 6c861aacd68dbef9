#pragma once

#include <string>

namespace tessaly {

// What a reader returns: the value, or an error naming the file and what is wrong with it.
template <typename T>
struct FileResult {
  T value{};
  std::string error;
  // Set when the value was read but something about the file deserves a word (extra numbers, ...).
  std::string warning;
  bool Ok() const { return error.empty(); }
};

}  // namespace tessaly
