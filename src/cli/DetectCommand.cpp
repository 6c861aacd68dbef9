// tessaly-cli detect: feature points of images 1 and 2, written as .corners files.

#include <iostream>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "evaluation/RunWarnings.h"
#include "cli/CornerCountOptions.h"
#include "cli/GeometryOptions.h"
#include "cli/ImageLimits.h"
#include "cli/Options.h"
#include "cli/ParameterOptions.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::cli {
namespace {

enum class Method { Harris, Epipolar, Both };

// The comparison is exact and case-sensitive: "Harris" is refused.
Method ParseMethod(const std::string& text) {
  if (text == "harris") return Method::Harris;
  if (text == "epipolar") return Method::Epipolar;
  if (text == "both") return Method::Both;
  throw UsageError("--method must be harris, epipolar or both, not '" + text + "'");
}

// Settles all options before an image is loaded, so a wrong call ends early and writes nothing.
// The detectors then fill the workspace's two feature lists, Harris first, and the lists are
// written once they are final.
int RunDetect(const std::vector<std::string>& args) {
  Options options(
      "tessaly-cli detect --image1 A --image2 B --out1 A.corners --out2 B.corners [--method harris|epipolar|both]\n"
      "       [--fm F.FM --tm T.TM [--no-pvt] | --cameras P1 P2 P3] [options]",
      "Detects feature points in images 1 and 2 and writes one feature point file per image (one\n"
      "\"x y\" line per point). harris: minimum-eigenvalue corners. epipolar: pixels whose gradient\n"
      "along the epipolar line is a strict local maximum above the threshold (needs the geometry;\n"
      "image 2 is scanned at every line and column). both: the Harris points, then the epipolar-\n"
      "gradient points behind them, each position kept once at its first place.");
  options.Value("image1", "FILE", "image 1")
      .Value("image2", "FILE", "image 2")
      .Value("out1", "FILE", "feature point file written for image 1")
      .Value("out2", "FILE", "feature point file written for image 2")
      .Value("method", "METHOD", "harris, epipolar or both", "harris");
  AddParameterOptions(options, kDetectionParameters);
  AddCornerCountOptions(options);
  AddGeometryOptions(options);
  AddImageLimitOption(options);
  AddStrictOption(options);
  // When Parse returns false the command ends as a success, before any option is read.
  if (!options.Parse(args)) return 0;
  ReadStrictOption(options);

  const Method method = ParseMethod(options.Get("method"));
  const Parameters p = ReadParameterOptions(options, kDetectionParameters);
  const CornerCountRequest counts = ReadCornerCountOptions(options);
  if (counts.Any() && method == Method::Epipolar) throw UsageError("corner counts apply to --method harris or both");
  const std::string image1 = options.Get("image1"), image2 = options.Get("image2");
  const std::string out1 = options.Get("out1"), out2 = options.Get("out2");
  // The second argument says whether the geometry is required: only the epipolar gradient needs
  // it. With harris the result may be empty, which is why it is tested before SetGeometry below.
  const std::optional<Geometry> geometry = ReadGeometryOptions(options, method != Method::Harris, {image1, image2});

  PlannedWork work;
  work.corners = method != Method::Epipolar;
  work.epipolarGradient = method != Method::Harris;
  // Comes before the loading and is told which detectors will run, so that images over the limits
  // are refused before the work on them starts.
  CheckImagesOrThrow(options, {image1, image2}, work);
  ImageTriplet workspace;
  workspace.SetImage(0, LoadImageOrThrow(image1));
  workspace.SetImage(1, LoadImageOrThrow(image2));
  if (geometry) workspace.SetGeometry(geometry->T.data(), geometry->F.data());

  if (method != Method::Epipolar) {
    // Needs the loaded images, as a count per megapixel depends on their size: 1000 per megapixel
    // on a 2000 x 1500 image asks for 3000 corners.
    const std::array<CornerSelection, 2> selections =
        CornerSelections(counts, p, *workspace.GetImage(0), *workspace.GetImage(1));
    // The detection itself happens inside this output statement, as an argument of the
    // description. Taking the printing out would take the Harris points with it.
    std::cout << DescribeCornerCounts(selections, workspace.DetectHarris(selections[0], selections[1], p.windowRadius));
  }
  if (method != Method::Harris) {
    // The last argument is true only when this detector runs alone. With both, the lists already
    // hold the Harris points, which have to stay in front of the ones found here.
    workspace.DetectEpipolarGradient(p.derivativeScale, p.filterDiameter, p.egDetectThreshold, p.windowRadius,
                                     p.lineSkip, p.columnSkip, method == Method::Epipolar);
  }
  // Has to follow both detectors, since a position can be found by each of them; the first place,
  // the Harris one, is kept.
  if (method == Method::Both) workspace.RemoveDuplicateFeatures();

  // k is the image number for the message, k - 1 the index of its list. The counts are taken after
  // the duplicates are gone, so the warning judges what will be written.
  for (const int k : {1, 2}) {
    if (const auto w = FewPointsWarning(k, workspace.GetFeatureList(k - 1)->Count())) PrintWarning(*w);
  }
  // A failed write throws, so the summary below is printed only when both files were written. If
  // the second write fails, the first file is already there.
  WriteFeaturePointsOrThrow(out1, *workspace.GetFeatureList(0));
  WriteFeaturePointsOrThrow(out2, *workspace.GetFeatureList(1));
  std::cout << "Image 1: " << workspace.GetFeatureList(0)->Count() << " points -> " << out1 << "\n"
            << "Image 2: " << workspace.GetFeatureList(1)->Count() << " points -> " << out2 << "\n";
  return 0;
}

// Constructed during static initialisation, which adds the command to the table before main()
// looks up a name.
const CommandRegistrar registrar({"detect", "detect feature points in images 1 and 2", RunDetect});

}  // namespace
}  // namespace tessaly::cli
