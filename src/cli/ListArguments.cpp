/*
 * Rewrites the argument list before the option parser sees it. Both functions change the caller's
 * vector in place, so they have to be called before Options::Parse.
 */
#include "cli/ListArguments.h"

#include "cli/Command.h"

namespace tessaly::cli {

std::optional<std::vector<std::string>> TakeListOption(std::vector<std::string>& args, const std::string& name) {
  const std::string flag = "--" + name;
  std::optional<std::vector<std::string>> values;
  // The loop header has no increment: after the erase, index i already stands at the next
  // argument.
  for (size_t i = 0; i < args.size();) {
    if (args[i] != flag) {
      ++i;
      continue;
    }
    if (values) throw UsageError("option " + flag + " given twice");
    values.emplace();
    size_t end = i + 1;
    while (end < args.size() && args[end].rfind("--", 0) != 0) values->push_back(args[end++]);
    // "--link --jobs 2" ends up here, as the next option stops the values at once. A single dash
    // does not: "-1" is a value.
    if (values->empty()) throw UsageError("option " + flag + " needs at least one value");
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return values;
}

void RewriteJobsOption(std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-j") {
      args[i] = "--jobs";
    } else if (args[i].size() > 2 && args[i].rfind("-j", 0) == 0) {
      // "-j8" is split into "--jobs" and "8".
      const std::string value = args[i].substr(2);
      args[i] = "--jobs";
      args.insert(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, value);
      // Steps over the value just inserted.
      ++i;
    }
  }
}

}  // namespace tessaly::cli
