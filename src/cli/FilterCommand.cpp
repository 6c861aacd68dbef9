// tessaly-cli filter: the disparity-gradient filter over a .matches file.

#include <iostream>

#include "cli/Command.h"
#include "cli/Options.h"
#include "cli/ParameterOptions.h"
#include "files/MatchFile.h"
#include "matching/Matches.h"

namespace tessaly::cli {
namespace {

// Reads a match file, removes the matches that break the disparity-gradient constraint and writes
// the rest. The matches pass through one Matches object, which is filled, counted, filtered in
// place and written, and the order matters because both counts of the closing line come from it.
// Bad input or a failed write ends the command with an InputError.
int RunFilter(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli filter --matches IN.matches --out OUT.matches [options]",
      "Removes the matches that break the disparity-gradient constraint, first for images 1 and 2,\n"
      "then, among those left, for images 2 and 3: a match stays if at least --consistent-neighbors of\n"
      "its --neighbors-considered nearest matches (closer than 1000 pixels) have a disparity gradient\n"
      "of at most --disp-grad-threshold with it. A pass is skipped while there are no more matches\n"
      "than neighbours considered; below 1 neighbour the matches are kept as they are. The matches are\n"
      "read as the dialog adds them from a file (a repeated line counts once) and written in their\n"
      "order.");
  options.Value("matches", "FILE", "match file read")
      .Value("out", "FILE", "match file written (may be the file read)");
  AddParameterOptions(options, kFilterParameters);
  if (!options.Parse(args)) return 0;
  const std::string in = options.Get("matches"), out = options.Get("out");
  const Parameters p = ReadParameterOptions(options, kFilterParameters);

  FileResult<MatchFileContents> contents = ReadMatchFile(in);
  if (!contents.Ok()) throw InputError(contents.error);
  // A file that cannot be read to its end is refused rather than filtered in part.
  if (!contents.value.stoppedEarly.empty()) throw InputError(contents.value.stoppedEarly);
  Matches matches;
  matches.AddMatches(contents.value.matches);
  // Counted after adding and before filtering, so repeated lines are already gone: a file of 100
  // lines with 5 repeats reports "of 95".
  const int read = matches.Count();
  matches.RemoveInconsistentMatches(p.neighborsConsidered, p.consistentNeighbors, p.dispGradThreshold);

  std::string error;
  // The input is completely in memory by now, which is why OUT may be the file that was read.
  // Every earlier error leaves OUT untouched.
  if (!WriteMatchFile(out, matches, &error)) throw InputError(error);
  std::cout << "Kept " << matches.Count() << " of " << read << " matches -> " << out << "\n";
  return 0;
}

const CommandRegistrar registrar({"filter", "remove matches that break the disparity-gradient constraint",
                                  RunFilter});

}  // namespace
}  // namespace tessaly::cli
