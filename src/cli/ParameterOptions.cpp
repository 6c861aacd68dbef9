/*
 * Registers the table's parameters as options and reads them back into a Parameters object. Parse
 * has to run between the two calls, and both need the same groups, since Get throws for a name
 * neither typed nor registered with a default.
 */
#include "cli/ParameterOptions.h"

namespace tessaly::cli {

void AddParameterOptions(Options& options, unsigned groups) {
  for (const ParameterEntry& entry : ParameterTable()) {
    if (entry.groups & groups) options.Value(entry.option, "V", entry.help, entry.defaultText);
  }
}

Parameters ReadParameterOptions(const Options& options, unsigned groups) {
  Parameters parameters;
  for (const ParameterEntry& entry : ParameterTable()) {
    if (!(entry.groups & groups)) continue;
    const std::string option = std::string("--") + entry.option;
    const std::string text = options.Get(entry.option);
    // Floats are range-checked after rounding to float, so the value checked is the one stored.
    const double value = entry.isInt ? double(Options::ParseInt(text, option)) : double(Options::ParseFloat(text, option));
    if (const std::optional<std::string> error = ParameterRangeError(entry, value)) throw UsageError(option + " " + *error);
    entry.SetIn(parameters, value);
  }
  return parameters;
}

}  // namespace tessaly::cli
