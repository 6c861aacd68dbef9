#include "cli/ParameterOptions.h"

namespace tessaly::cli {

void AddParameterOptions(Options& options, unsigned groups) {
  for (const ParameterSpec& spec : ParameterTable()) {
    if (spec.groups & groups) options.Value(spec.option, "V", spec.help, spec.defaultText);
  }
}

Parameters ReadParameterOptions(const Options& options, unsigned groups) {
  Parameters parameters;
  for (const ParameterSpec& spec : ParameterTable()) {
    if (!(spec.groups & groups)) continue;
    const std::string option = std::string("--") + spec.option;
    const std::string text = options.Get(spec.option);
    const double value = spec.isInt ? double(Options::ParseInt(text, option)) : double(Options::ParseFloat(text, option));
    if (const std::optional<std::string> error = ParameterRangeError(spec, value)) throw UsageError(option + " " + *error);
    spec.SetIn(parameters, value);
  }
  return parameters;
}

}  // namespace tessaly::cli
