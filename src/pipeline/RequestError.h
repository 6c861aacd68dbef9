#pragma once
// A request that cannot be met as asked: settings that do not go together, or one that is missing and
// cannot be found out. The command line ends with exit code 2 on it (a wrong call), Python raises
// ValueError. The text names the settings as {keyword}; each face spells them its own way.

#include <functional>
#include <stdexcept>
#include <string>

namespace tessaly {

struct RequestError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The text with each {keyword} replaced by spell(keyword): "{list}" becomes "--list" on the command line
// and "list" in Python. Only words of lower-case letters, digits and "_" that start with a letter count as
// keywords; other text is kept as it is.
std::string SpellKeywords(const std::string& text, const std::function<std::string(const std::string&)>& spell);

}  // namespace tessaly
