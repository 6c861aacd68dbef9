/*
 * Declares the options that choose detector, matcher and filter, and turns the parsed options into
 * a PipelineChoice. AddPipelineOptions has to run before parsing and ReadPipelineChoice after it.
 * Contradictions between options are reported first, then the choice as a whole is checked, and
 * the numeric parameters are read last.
 */
#include "cli/TripletPipeline.h"

namespace tessaly::cli {

void AddPipelineOptions(Options& options, bool cornerFiles) {
  options.Value("detector", "NAME", "harris (minimum eigenvalue), epipolar (epipolar gradient) or both", "harris");
  if (cornerFiles) {
    options.Value("corners1", "FILE", "read the points of image 1 instead of detecting them")
        .Value("corners2", "FILE", "read the points of image 2 instead of detecting them");
  }
  options.Value("matcher", "NAME", "correlation or epipolar (epipolar-gradient)", "correlation")
      .Flag("filter", "apply the disparity-gradient filter (the default)")
      .Flag("no-filter", "keep the matches as the matcher found them")
      .Flag("interior-peak", "correlation matcher: drop a match whose best image-3 position lies on the rim of "
                             "the +-search-radius3 square (a search edge, not a peak)");
}

PipelineChoice ReadPipelineChoice(const Options& options) {
  PipelineChoice choice;
  // Either file option switches to reading points, and then both are required.
  const bool fromFiles = options.Given("corners1") || options.Given("corners2");
  if (fromFiles && (!options.Given("corners1") || !options.Given("corners2"))) {
    throw UsageError("--corners1 and --corners2 go together");
  }
  // Given() tells a typed --detector from the default "harris", so the default does not clash with
  // corner files.
  if (fromFiles && options.Given("detector")) throw UsageError("give either --detector or --corners1/--corners2");
  choice.detector = fromFiles ? "files" : options.Get("detector");
  choice.matcher = options.Get("matcher");
  if (options.Given("filter") && options.Given("no-filter")) throw UsageError("give --filter or --no-filter, not both");
  // The filter is on unless refused; --filter merely states the default.
  choice.filter = !options.Given("no-filter");
  choice.interiorPeak = options.Given("interior-peak");
  // The error names a pipeline keyword, which is respelled here as the option the user typed.
  if (const std::optional<ChoiceError> error = PipelineChoiceError(choice)) {
    throw UsageError("--" + OptionName(error->keyword) + " " + error->text);
  }
  choice.parameters = ReadParameterOptions(options, kPipelineParameters);
  return choice;
}

}  // namespace tessaly::cli
