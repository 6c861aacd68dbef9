// tessaly-cli eval: how accurate a match file is, against the cameras or a synthetic scene's truth.

#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/MatchPictureFiles.h"
#include "cli/Options.h"
#include "evaluation/ErrorHistogram.h"
#include "evaluation/MatchEvaluation.h"
#include "files/GeometryFiles.h"
#include "files/SubpixelMatchFile.h"

namespace tessaly::cli {
namespace {

// Integer match files and sub-pixel ones alike: both are six decimal numbers per record.
std::vector<SubpixelMatch> ReadMatchesOrThrow(const std::string& path) {
  FileResult<SubpixelMatchFileContents> contents = ReadSubpixelMatchFile(path);
  if (!contents.Ok()) throw InputError(contents.error);
  // A cut or garbled file would be judged on a part of its matches without anyone noticing.
  if (!contents.value.stoppedEarly.empty()) throw InputError(contents.value.stoppedEarly);
  return std::move(contents.value.matches);
}

// A warning from the reader does not stop the evaluation: it goes through Warn and the camera is
// used.
ProjectionMatrix ReadCameraOrThrow(const std::string& path) {
  FileResult<ProjectionMatrix> camera = ReadProjectionMatrixFile(path);
  if (!camera.Ok()) throw InputError(camera.error);
  if (!camera.warning.empty()) Warn(camera.warning);
  return camera.value;
}

// Measures one error record per match by one of two routes, cameras or truth, and reduces the
// records to a summary. Both routes fill the same two variables, so the picture and the printed
// result below need not know which one ran.
int RunEval(const std::vector<std::string>& args) {
  Options options("tessaly-cli eval --matches M.matches (--cameras P1.P P2.P P3.P | --truth DIR) [options]",
                  "Measures how far each match lies from where it should. With --cameras: the distance of\n"
                  "x2 from the epipolar line of x1, and the distance of x3 from the point triangulated\n"
                  "from x1 and x2 and projected into view 3. With --truth (a folder written by 'synth'):\n"
                  "the distances of x2 and x3 from the true positions of x1's scene point; matches at\n"
                  "image-1 pixels without truth are counted apart. Prints the counts, the precision\n"
                  "(the share of evaluated matches with both distances within the tolerance), the\n"
                  "median distances, their 90th percentiles and the precision at 1 and 2 pixels; with\n"
                  "--cameras also the median reprojection RMS of the point triangulated from all three\n"
                  "views. Reads integer match files and sub-pixel ones (matches-subpixel.txt); the truth at\n"
                  "a sub-pixel x1 is interpolated between its four pixels.");
  options.Value("matches", "FILE", "match file (x1 y1 x2 y2 x3 y3 per line)")
      .Value("cameras", "P", "projection matrices of the three views", "", 3)
      .Value("truth", "DIR", "folder with the truth.png of a synthetic scene")
      .Value("tolerance", "PX", "largest distance in pixels that counts as correct", "2")
      .Flag("json", "print the result as JSON")
      .Flag("per-match", "with --json: also each match's errors (per_match: epipolar_error, transfer_error and "
                         "reprojection_rms against cameras, error_image2 and error_image3 against the truth)")
      .Value("plot", "FILE", "also draw the histogram of the errors in images 2 and 3 into FILE (.png, ...)");
  if (!options.Parse(args)) return 0;
  const std::string matchPath = options.Get("matches");
  // Equal means both given or neither, and both cases are refused: exactly one reference has to be
  // chosen.
  if (options.Given("cameras") == options.Given("truth")) throw UsageError("give either --cameras or --truth");
  if (options.Given("per-match") && !options.Given("json")) throw UsageError("--per-match goes with --json");
  const float tolerance = options.GetFloat("tolerance");
  // Also refuses NaN, against which no distance would count as within the tolerance. With 0 only
  // exact matches are correct.
  if (!(tolerance >= 0)) throw UsageError("--tolerance must not be negative");

  // Read before the reference, so with a bad match file and a bad camera the message is about the
  // match file.
  const std::vector<SubpixelMatch> matches = ReadMatchesOrThrow(matchPath);
  EvaluationSummary summary;
  std::vector<MatchError> errors;
  if (options.Given("cameras")) {
    const std::vector<std::string> paths = options.GetAll("cameras");
    // Indexing up to 2 relies on the option being declared above with three values.
    const ProjectionMatrix P1 = ReadCameraOrThrow(paths[0]), P2 = ReadCameraOrThrow(paths[1]),
                           P3 = ReadCameraOrThrow(paths[2]);
    // An empty result means that the epipolar geometry could not be formed from camera 1. That is
    // reported as a fault of the first file, since the matches play no part in it.
    std::optional<std::vector<MatchError>> measured = EvaluateWithCameras(matches, P1, P2, P3);
    if (!measured) throw InputError(paths[0] + ": camera 1 is degenerate (P1 P1' is singular)");
    // The records are moved out of the optional, so measured must not be read after this line.
    errors = std::move(*measured);
    // The tolerance decides which matches count as correct: at 2 pixels, a match with distances
    // 1.5 and 2.5 does not, because both have to be within it. The label records which reference
    // was used.
    summary = Summarize(errors, tolerance, "cameras");
  } else {
    // The option names the folder and the file name in it is fixed, so a truth picture under
    // another name is not found.
    const std::string truthPath = options.Get("truth") + "/truth.png";
    const FileResult<TruthMap> truth = TruthMap::Read(truthPath);
    if (!truth.Ok()) throw InputError(truth.error);
    errors = EvaluateWithTruth(matches, truth.value);
    summary = Summarize(errors, tolerance, "truth");
  }
  // Drawn before the result is printed, so a picture that cannot be written ends the command with
  // no figures on stdout.
  if (options.Given("plot")) WriteColourPictureOrThrow(options.Get("plot"), DrawErrorHistogram(errors, summary));
  // The null pointer leaves the per-match errors out of the JSON. The text form has no place for
  // them, which is why --per-match without --json was refused above.
  std::cout << (options.Given("json") ? FormatSummaryJson(summary, options.Given("per-match") ? &errors : nullptr)
                                      : FormatSummaryText(summary));
  return 0;
}

const CommandRegistrar registrar({"eval", "measure the accuracy of matches against cameras or ground truth",
                                  RunEval});

}  // namespace
}  // namespace tessaly::cli
