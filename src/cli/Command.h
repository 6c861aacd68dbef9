#pragma once
// Subcommands of tessaly-cli register themselves here; main() dispatches by name.

#include <stdexcept>
#include <string>
#include <vector>

#include "pipeline/InputError.h"

namespace tessaly::cli {

// A wrong call: unknown option, missing or malformed value. Exit code 2, as for the pipeline's
// RequestError (settings that do not go together).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A bad input file or a failed write: the message names the file and the problem. Exit code 1.
using InputError = ::tessaly::InputError;

struct Command {
  std::string name;
  std::string summary;
  // Runs with the arguments after the subcommand's name; returns the exit code or throws the above.
  int (*run)(const std::vector<std::string>& args);
};

const std::vector<Command>& Commands();

// The whole command line of this call, program name first, as given.
const std::vector<std::string>& CommandLine();

struct CommandRegistrar {
  explicit CommandRegistrar(Command command);
};

}  // namespace tessaly::cli
