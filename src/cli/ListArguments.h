#pragma once
// Arguments the option parser does not take by itself: an option followed by any number of values
// ("--link A B C") and the short "-j N".

#include <optional>
#include <string>
#include <vector>

namespace tessaly::cli {

// Removes "--NAME V1 V2 ..." (values up to the next argument that starts with "--") from args and returns
// the values; nothing when the option is absent. UsageError when it is given twice or without a value.
std::optional<std::vector<std::string>> TakeListOption(std::vector<std::string>& args, const std::string& name);

// Rewrites "-j N" and "-jN" into "--jobs N".
void RewriteJobsOption(std::vector<std::string>& args);

}  // namespace tessaly::cli
