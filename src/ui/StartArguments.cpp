/*
 * Turns the command line into a StartArguments in one pass from left to right, then tests the
 * combinations that only the whole line can decide. The first fault ends the work and leaves its
 * message in the error field. Nothing is opened here; the file names are only collected.
 */
#include "ui/StartArguments.h"

namespace tessaly::ui {

// RunTessaly prints this text up to its first line break after an error, so the first line has to
// make sense alone.
std::string StartUsage() {
  return "usage: tessaly [IMAGE1 [IMAGE2 [IMAGE3]]] [--fm F.FM --tm T.TM [--no-pvt] | --cameras P1.P P2.P P3.P]\n"
         "               [--show]\n"
         "Starts the Matching Tool with the given images opened and the given geometry installed.\n"
         "  --fm F.FM --tm T.TM   read the fundamental matrix and the trifocal tensor (as \"Open F,T\")\n"
         "  --no-pvt              read the tensor with \"PVT Tensor\" unchecked\n"
         "  --cameras P1 P2 P3    derive them from three projection matrices (as \"Open P1,P2,P3\")\n"
         "  --show                show the images it opens (as \"Show\")\n"
         "  --                    the arguments after it are image files, even if they begin with '-'\n"
         "  -h, --help            show this text\n"
         "  --version             show the version and the git commit of this build\n";
}

ParsedStartArguments ParseStartArguments(const std::vector<std::string>& args) {
  ParsedStartArguments parsed;
  StartArguments& out = parsed.arguments;
  // Returns a copy that still holds whatever was gathered before the fault, so a caller must look
  // at the error first.
  auto fail = [&parsed](const std::string& message) {
    parsed.error = message;
    return parsed;
  };
  bool noPvt = false;
  bool onlyFiles = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and counts as a file name, as does everything after
    // "--".
    const bool option = !onlyFiles && arg.size() > 1 && arg[0] == '-';
    if (!option) {
      if (out.images.size() == 3) return fail("too many images: \"" + arg + "\" would be a fourth");
      if (arg.empty()) return fail("an image file name is empty");
      out.images.push_back(arg);
      continue;
    }
    // The file name after an option; one that looks like an option is taken as missing ("./-x" works).
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size() || args[i + 1].empty()) return std::nullopt;
      if (args[i + 1].size() > 1 && args[i + 1][0] == '-') return std::nullopt;
      // Moves the loop's own index, so the name is not parsed again: in "--fm a --tm b" it goes
      // from 0 to 1 here, and the loop goes on with "--tm" at 2.
      return args[++i];
    };
    if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "-h" || arg == "--help") {
      // Parsing goes on after this, so a fault later in the line is still reported instead of the
      // help.
      out.help = true;
    } else if (arg == "--version") {
      out.version = true;
    } else if (arg == "--fm" || arg == "--tm") {
      std::optional<std::string>& slot = arg == "--fm" ? out.fundamentalMatrix : out.trifocalTensor;
      if (slot) return fail(arg + " is given twice");
      slot = value();
      if (!slot) return fail(arg + " needs a file name");
    } else if (arg == "--show") {
      out.show = true;
    } else if (arg == "--no-pvt") {
      noPvt = true;
    } else if (arg == "--cameras") {
      if (out.cameras) return fail("--cameras is given twice");
      std::array<std::string, 3> files;
      for (std::string& file : files) {
        const std::optional<std::string> next = value();
        if (!next) return fail("--cameras needs three file names");
        file = *next;
      }
      out.cameras = files;
    } else {
      return fail("unknown option " + arg);
    }
  }
  // Past this test both files are present or neither is, so the tests below need to look at only
  // one of them.
  if (out.fundamentalMatrix.has_value() != out.trifocalTensor.has_value()) {
    return fail(out.fundamentalMatrix ? "--fm needs --tm as well" : "--tm needs --fm as well");
  }
  if (out.cameras && out.fundamentalMatrix) return fail("give either --fm and --tm or --cameras, not both");
  if (noPvt && !out.fundamentalMatrix) return fail("--no-pvt applies only to --fm and --tm");
  if (out.show && out.images.empty()) return fail("--show needs an image file to show");
  // Settled at the end because --no-pvt may stand before --fm and --tm.
  out.pvtTensor = !noPvt;
  return parsed;
}

}  // namespace tessaly::ui
