// tessaly-cli: the matching pipeline without a window, one subcommand per step.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "imaging/WorkingMemory.h"
#include "files/MessageText.h"
#include "imaging/OutOfMemory.h"
#include "imaging/Progress.h"
#include "imaging/StderrLines.h"
#include "pipeline/ParameterTable.h"
#include "pipeline/RequestError.h"
#include "version/BuildVersion.h"

namespace tessaly::cli {

namespace {
// A static inside a function is built on first use, so registrars in other source files can add
// commands before main, whatever order their files are initialised in.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

const std::vector<Command>& Commands() { return Registry(); }

namespace {
std::vector<std::string>& CommandLineStore() {
  static std::vector<std::string> commandLine;
  return commandLine;
}
}  // namespace

// Empty until main fills the store, so it is of use only from within a running command.
const std::vector<std::string>& CommandLine() { return CommandLineStore(); }

CommandRegistrar::CommandRegistrar(Command command) { Registry().push_back(std::move(command)); }

}  // namespace tessaly::cli

namespace {

void PrintOverview(std::ostream& out) {
  out << "Usage: tessaly-cli COMMAND [OPTIONS]\n\n"
         "Finds point correspondences across two and three views of a scene.\n\nCommands:\n";
  // Sorted as a copy: the registry itself is constant here, and its order depends on the order of
  // static initialisation.
  std::vector<tessaly::cli::Command> commands = tessaly::cli::Commands();
  std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // Summaries start ten places after the indent: "run" gets seven blanks, "transfer" two.
  for (const auto& command : commands) {
    // Summaries in one column; a longer name keeps two blanks before its own.
    out << "  " << command.name << std::string(command.name.size() < 8 ? 10 - command.name.size() : 2, ' ')
        << command.summary << "\n";
  }
  out << "\nRun 'tessaly-cli COMMAND --help' (or 'tessaly-cli help COMMAND') for the options of a command;\n"
         "'tessaly-cli --version' prints the version and the git commit of this build.\n"
         "Exit codes: 0 success, 1 bad input file or failed write, 2 wrong usage.\n";
}

}  // namespace

// Settles help and version requests itself and passes the rest to the registered command of that
// name. Exit codes are 0 for success, 1 for a failure, 2 for wrong usage and 3 for warnings under
// --strict, unless the command returns a code of its own.
int main(int argc, char** argv) {
  using namespace tessaly::cli;
  tessaly::KeepWorkingMemory();
  // Stored before any command runs, so that commands can read the full line through CommandLine().
  CommandLineStore().assign(argv, argv + argc);
  if (argc < 2) {
    PrintOverview(std::cerr);
    return 2;
  }
  std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  // Only "help" with exactly one word that is no option is rewritten, so "help transfer" runs as
  // "transfer --help". Other forms, such as "help" with two words, print the overview.
  if (name == "help" && args.size() == 1 && !args[0].empty() && args[0][0] != '-') {
    // "help COMMAND", as git and other tools with commands take it.
    name = args[0];
    args = {"--help"};
  } else if (name == "--help" || name == "-h" || name == "help") {
    PrintOverview(std::cout);
    return 0;
  }
  if (name == "--version") {
    std::cout << tessaly::VersionLine("tessaly-cli");
    return 0;
  }
  for (const Command& command : Commands()) {
    if (command.name != name) continue;
    // Every failure ends here as one line on stderr and an exit code; none aborts the program.
    const std::string prefix = "tessaly-cli " + name + ": ";
    // A step that takes more than a few seconds says how far it has come.
    const auto start = std::chrono::steady_clock::now();
    // The first callback holds `prefix` by reference, so `prefix` has to be declared before the
    // printer and outlive it. The start time is copied.
    tessaly::DelayedProgressPrinter progress(
        [&prefix](const std::string& line) { tessaly::WriteToStderr(prefix + line + "\n"); },
        [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); });
    tessaly::SetProgressSink(&progress);
    // Declared after `progress` and therefore destroyed before it: the global sink is cleared
    // while the printer still exists, on every return below.
    struct SinkReset {
      ~SinkReset() { tessaly::SetProgressSink(nullptr); }
    } sinkReset;
    try {
      const int code = command.run(args);
      // --strict changes only a success; a command's own failure code is kept.
      if (code == 0 && tessaly::cli::StrictAsked() && tessaly::cli::WarningCount() > 0) {
        const int count = tessaly::cli::WarningCount();
        std::cerr << prefix << count << (count == 1 ? " warning" : " warnings") << " with --strict\n";
        return 3;
      }
      return code;
    } catch (const UsageError& error) {
      // Messages may quote file names or arguments, so control characters are escaped and long
      // words cut before they reach the terminal.
      std::cerr << prefix << tessaly::CutLongWords(tessaly::EscapeControlCharacters(error.what())) << "\n"
                << "Try 'tessaly-cli " << name << " --help'.\n";
      return 2;
    } catch (const tessaly::RequestError& error) {
      // The pipeline names the settings by keyword; here they are options.
      const std::string text = tessaly::SpellKeywords(error.what(), [](const std::string& keyword) {
        return "--" + tessaly::OptionName(keyword);
      });
      std::cerr << prefix << tessaly::CutLongWords(tessaly::EscapeControlCharacters(text)) << "\n"
                << "Try 'tessaly-cli " << name << " --help'.\n";
      return 2;
    } catch (const InputError& error) {
      // No pointer to --help here, as the fault lies with a file and not with the usage.
      std::cerr << prefix << tessaly::CutLongWords(tessaly::EscapeControlCharacters(error.what())) << "\n";
      return 1;
    } catch (const tessaly::OutOfMemory& error) {
      std::cerr << prefix << error.what() << "\n";
      return 1;
    } catch (...) {
      // Kept as a pointer so that it can be tested for a failed allocation first and then thrown
      // again to be sorted by type.
      const std::exception_ptr failure = std::current_exception();
      if (tessaly::IsAllocationFailure(failure)) {
        std::cerr << prefix << "out of memory\n";
        return 1;
      }
      try {
        std::rethrow_exception(failure);
      } catch (const cv::Exception& error) {
        std::cerr << prefix << "the image library failed: " << tessaly::CutLongWords(tessaly::EscapeControlCharacters(error.what())) << "\n";
      } catch (const std::exception& error) {
        std::cerr << prefix << "failed: " << tessaly::CutLongWords(tessaly::EscapeControlCharacters(error.what())) << "\n";
      } catch (...) {
        std::cerr << prefix << "failed\n";
      }
      return 1;
    }
  }
  // Reached only when no registered name matched; the overview then shows the valid ones.
  std::cerr << "tessaly-cli: unknown command '" << tessaly::CutLongWords(tessaly::EscapeControlCharacters(name)) << "'\n";
  PrintOverview(std::cerr);
  return 2;
}
