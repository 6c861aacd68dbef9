#include "cli/SubpixelOutput.h"

#include "files/SubpixelMatchFile.h"
#include "refine/MatchRefinement.h"

namespace tessaly::cli {

void AddSubpixelOptions(Options& options) {
  options.Flag("subpixel", std::string("also write ") + kSubpixelFileName +
                               ": the same matches to 1/1000 pixel (x1 at its feature's sub-pixel peak, x2 and "
                               "x3 where x1's window fits best)")
      .Value("subpixel-method", "NAME",
             "alignment (translation, then affine window alignment), translation (translation only) or "
             "parabola (peak of the correlation's parabola)",
             "alignment");
}

bool SubpixelWanted(const Options& options) { return options.Given("subpixel"); }

void CheckSubpixelOptions(const Options& options) {
  const std::string method = options.Get("subpixel-method");
  if (method != "alignment" && method != "translation" && method != "parabola") {
    throw UsageError("--subpixel-method must be alignment, translation or parabola, not '" + method + "'");
  }
  if (options.Given("subpixel-method") && !SubpixelWanted(options)) {
    throw UsageError("--subpixel-method goes with --subpixel");
  }
}

RefinementParameters SubpixelParameters(const Options& options, int windowRadius) {
  RefinementParameters parameters;
  parameters.windowRadius = windowRadius;
  const std::string method = options.Get("subpixel-method");
  parameters.method = method == "parabola"      ? AlignmentMethod::Parabola
                      : method == "translation" ? AlignmentMethod::Translation
                                                : AlignmentMethod::Alignment;
  return parameters;
}

SubpixelCounts WriteSubpixelMatchesOrThrow(const Options& options, const std::string& path, const GrayImage& image1,
                                           const GrayImage& image2, const GrayImage& image3, const Matches& matches,
                                           int windowRadius) {
  const RefinementParameters parameters = SubpixelParameters(options, windowRadius);
  const RefinementResult result = RefineMatches(image1, image2, image3, matches.Records(), parameters);
  std::string error;
  if (!WriteSubpixelMatchFile(path, result.matches, &error)) throw InputError(error);
  return {static_cast<int>(result.matches.size()) - result.failed, result.failed};
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace tessaly::cli
