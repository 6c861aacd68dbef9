// tessaly-cli match: three-view matches of the feature points of images 1 and 2, by correlation or by
// epipolar gradient, written as a .matches file.

#include <cmath>
#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/GeometryOptions.h"
#include "cli/ImageLimits.h"
#include "cli/Options.h"
#include "cli/ParameterOptions.h"
#include "cli/SubpixelOutput.h"
#include "pipeline/TripletWarnings.h"
#include "detection/EpCornerDetector.h"
#include "files/FeaturePointFile.h"
#include "files/MatchFile.h"
#include "imaging/OutOfMemory.h"
#include "matching/Matches.h"

namespace tessaly::cli {
namespace {

// Matches the feature points of two images, carries the matches into a third and writes them to a
// file. The steps run in a fixed order: check the options, read the geometry, check the image
// sizes from their headers, load images and points, match, warn, write. One Matches object holds
// the geometry and collects the result of either method. Sub-pixel refinement, when wanted, starts
// from the finished whole-pixel matches and writes a second file.
int RunMatch(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli match --image1 A --image2 B --image3 C --corners1 A.corners --corners2 B.corners\n"
      "       (--fm F.FM --tm T.TM [--no-pvt] | --cameras P1 P2 P3) [--method correlation|epipolar]\n"
      "       --out M.matches [options]",
      "Matches the feature points of images 1 and 2 and transfers each match into image 3; writes one\n"
      "\"x1 y1 x2 y2 x3 y3\" line per match. The points are read from the two feature point files,\n"
      "keeping those at least the window radius inside their image.\n"
      "correlation: image-2 points near the epipolar line, normalised cross-correlation of windows of\n"
      "the window radius, mutual best partners, refined in the square of the search radius in image 3.\n"
      "epipolar: image-2 points near the epipolar line, scored by the gray levels on both sides of the\n"
      "local edge in the three images and by the edge direction in image 3; the best below the\n"
      "threshold is kept. The derivative images of images 1 and 2 are computed as an epipolar-gradient\n"
      "detection computes them, at --derivative-scale and --filter-diameter; the image-3 kernels get\n"
      "the scale cut to a whole number (2.9 becomes 2), as the dialog passes it to this matcher, so that\n"
      "both give the same matches. Results that cannot be right (F and T that disagree, too few points,\n"
      "0 matches) are warned of on stderr as 'run' warns of them; the exit code stays 0.");
  options.Value("image1", "FILE", "image 1")
      .Value("image2", "FILE", "image 2")
      .Value("image3", "FILE", "image 3")
      .Value("corners1", "FILE", "feature points of image 1")
      .Value("corners2", "FILE", "feature points of image 2");
  AddGeometryOptions(options);
  // Only the correlation matcher receives this flag, so giving it with the epipolar method is
  // refused below instead of being ignored.
  options.Flag("interior-peak", "correlation: drop a match whose best image-3 position lies on the rim of the "
                                "+-search-radius3 square (a search edge, not a peak)");
  options.Value("method", "METHOD", "correlation or epipolar", "correlation")
      .Value("out", "FILE", "match file written");
  AddParameterOptions(options, kMatchingParameters);
  AddSubpixelOptions(options);
  AddSubpixelConsistencyOption(options);
  AddImageLimitOption(options);
  AddStrictOption(options);
  if (!options.Parse(args)) return 0;
  ReadStrictOption(options);
  CheckSubpixelOptions(options);

  // The whole call is checked before any file is read.
  const std::string method = options.Get("method");
  if (method != "correlation" && method != "epipolar") {
    throw UsageError("--method must be correlation or epipolar, not '" + method + "'");
  }
  if (options.Given("interior-peak") && method != "correlation") {
    throw UsageError("--interior-peak applies to the correlation matcher");
  }
  const std::string out = options.Get("out");
  const std::string image1Path = options.Get("image1"), image2Path = options.Get("image2"),
                    image3Path = options.Get("image3");
  const std::string corners1 = options.Get("corners1"), corners2 = options.Get("corners2");
  const Parameters p = ReadParameterOptions(options, kMatchingParameters);
  // Dereferenced without a test because required is true: the call returns a geometry or throws.
  // The image paths let a camera file that states an image size be checked against its own image.
  const Geometry geometry = *ReadGeometryOptions(options, true, {image1Path, image2Path, image3Path});

  PlannedWork work;
  // The epipolar method also computes derivative images, so the planned work tells the memory
  // estimate which method will run.
  work.epipolarGradient = method == "epipolar";
  // Has to stay ahead of the three loads below: it reads just the headers, so an image that is too
  // large is refused before its pixels take up memory.
  CheckImagesOrThrow(options, {image1Path, image2Path, image3Path}, work);
  const GrayImage image1 = LoadImageOrThrow(image1Path);
  const GrayImage image2 = LoadImageOrThrow(image2Path);
  const GrayImage image3 = LoadImageOrThrow(image3Path);
  // The window radius is passed along so that points too close to the border are dropped; a window
  // around them would reach outside the image. The counts reported later are those of the points
  // kept.
  const FeaturePointList list1 = ReadFeaturePointsOrThrow(corners1, image1, p.windowRadius);
  const FeaturePointList list2 = ReadFeaturePointsOrThrow(corners2, image2, p.windowRadius);

  // Results that cannot be right are said on stderr, as 'run' says them; the exit code stays.
  TripletWarnings warnings;
  // The geometry is checked before the matching, while the warnings are printed after it, together
  // with those about the matches. The second argument says how the tensor was read, as reading it
  // in the wrong order is a likely cause of F and T that disagree.
  warnings.CheckGeometry(geometry, !options.Given("no-pvt"), image1, image2);
  warnings.CheckPoints(list1.Count(), list2.Count(), PointSource::Files);

  Matches matches;
  // Both matrices have to be set before either matcher runs, as the matcher calls below do not
  // take them as arguments.
  matches.SetFundamentalMatrix(geometry.F.data());
  matches.SetTrifocalTensor(geometry.T.data());
  // The step is named after the method. The lambda captures by reference, so the matches it finds
  // land in the object declared above.
  RunStep("matching by " + method, [&] {
    if (method == "correlation") {
      matches.MatchByCorrelation(image1, image2, image3, list1, list2, p.windowRadius, p.correlationThreshold,
                                 p.epipolarDistance2, p.searchRadius3, options.Given("interior-peak"));
    } else {
      // The detectors serve only to compute derivative images; no corners are detected here. Each
      // is built with the size of its own image and has to load it before computing. They live
      // until the end of this branch, so what they return can be used in the call below.
      EpCornerDetector detector1(image1.Width(), image1.Height()), detector2(image2.Width(), image2.Height());
      detector1.LoadSource(image1);
      detector1.ComputeDerivatives(p.derivativeScale, p.filterDiameter);
      detector2.LoadSource(image2);
      detector2.ComputeDerivatives(p.derivativeScale, p.filterDiameter);
      // The cast to int drops the fraction, so 2.9 becomes 2. Only the image-3 kernels get this
      // value; the derivatives of images 1 and 2 above use the full 2.9. Using one scale for both
      // would change the matches.
      const float wholeScale = static_cast<float>(static_cast<int>(p.derivativeScale));
      matches.MatchByEpipolarGradient(image1, image2, image3, detector1.GetDerivativeX(), detector1.GetDerivativeY(),
                                      detector2.GetDerivativeX(), detector2.GetDerivativeY(), list1, list2,
                                      p.egMatchThreshold, p.epipolarDistance2, p.minGradient3, wholeScale,
                                      p.filterDiameter, p.weightRatio);
    }
  });

  warnings.CheckMatches(list1.Count(), list2.Count(), matches.Count(), std::nullopt, PointSource::Files);
  // Printed before the match file is written, so the warnings still appear when the write fails.
  for (const std::string& text : warnings.Texts()) PrintWarning(text);

  std::string error;
  // A run with 0 matches gets this far too: it is warned of, its file is written and the exit code
  // is 0.
  if (!WriteMatchFile(out, matches, &error)) throw InputError(error);
  std::cout << list1.Count() << " and " << list2.Count() << " points, " << matches.Count() << " matches -> "
            << out << "\n";
  if (SubpixelWanted(options)) {
    // The file goes into the folder of the match file under a fixed name, so two runs with outputs
    // in one folder share it and the later one replaces it.
    const std::string subpixelPath = FolderOf(out) + kSubpixelFileName;
    // The match file is already written at this point, so an error in the refinement leaves it in
    // place. The images are passed again because the refinement works on their pixels.
    const SubpixelCounts counts =
        WriteSubpixelMatchesOrThrow(options, subpixelPath, image1, image2, image3, matches, p.windowRadius);
    // These lines go to stderr, which leaves the one-line summary alone on stdout. Matches that
    // could not be refined are counted but not dropped.
    std::cerr << "Sub-pixel: " << counts.refined << " matches refined, " << counts.failed
              << " kept their integer position -> " << subpixelPath << "\n";
    // Both summaries are optional and appear only when the refinement returned that part.
    if (counts.scaleChoice) std::cerr << ScaleChoiceSummary(*counts.scaleChoice) << "\n";
    if (counts.consistency) std::cerr << ConsistencySummary(*counts.consistency) << "\n";
  }
  return 0;
}

// Registers the command before main starts, under the name given first.
const CommandRegistrar registrar({"match", "match the feature points of images 1 and 2 into three views", RunMatch});

}  // namespace
}  // namespace tessaly::cli
