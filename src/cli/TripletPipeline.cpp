#include "cli/TripletPipeline.h"

#include "detection/CornerDetector.h"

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
  const bool fromFiles = options.Given("corners1") || options.Given("corners2");
  if (fromFiles && (!options.Given("corners1") || !options.Given("corners2"))) {
    throw UsageError("--corners1 and --corners2 go together");
  }
  if (fromFiles && options.Given("detector")) throw UsageError("give either --detector or --corners1/--corners2");
  choice.detector = fromFiles ? "files" : options.Get("detector");
  const std::string& detector = choice.detector;
  if (detector != "files" && detector != "harris" && detector != "epipolar" && detector != "both") {
    throw UsageError("--detector must be harris, epipolar or both, not '" + detector + "'");
  }
  choice.matcher = options.Get("matcher");
  if (choice.matcher != "correlation" && choice.matcher != "epipolar") {
    throw UsageError("--matcher must be correlation or epipolar, not '" + choice.matcher + "'");
  }
  if (options.Given("filter") && options.Given("no-filter")) throw UsageError("give --filter or --no-filter, not both");
  choice.filter = !options.Given("no-filter");
  choice.interiorPeak = options.Given("interior-peak");
  if (choice.interiorPeak && choice.matcher != "correlation") {
    throw UsageError("--interior-peak applies to the correlation matcher");
  }
  choice.parameters = ReadParameterOptions(options, kPipelineParameters);
  return choice;
}

FeaturePointList DetectHarrisCorners(const GrayImage& image, float threshold, int border) {
  CornerDetector detector(image.Width(), image.Height());
  detector.SetSource(&image);
  FeaturePointList points;
  detector.Detect(points, threshold, border);
  return points;
}

FeaturePointList DetectHarrisCorners(const GrayImage& image, const CornerSelection& selection, int border,
                                     CornerCountChoice& chosen) {
  CornerDetector detector(image.Width(), image.Height());
  detector.SetSource(&image);
  FeaturePointList points;
  chosen = detector.Detect(points, selection, border);
  return points;
}

void DetectFeatures(ImageTriplet& workspace, const PipelineChoice& choice,
                    const std::array<const FeaturePointList*, 2>* harris) {
  const Parameters& p = choice.parameters;
  const std::string& detector = choice.detector;
  if (detector == "harris" || detector == "both") {
    if (harris) {
      *workspace.GetFeatureList(0) = *(*harris)[0];
      *workspace.GetFeatureList(1) = *(*harris)[1];
    } else {
      workspace.DetectHarris(p.harrisThreshold1, p.harrisThreshold2, p.windowRadius);
    }
  }
  if (detector == "epipolar" || detector == "both") {
    workspace.DetectEpipolarGradient(p.derivativeScale, p.filterDiameter, p.egDetectThreshold, p.windowRadius,
                                     p.lineSkip, p.columnSkip, detector == "epipolar");
  }
  if (detector == "both") workspace.RemoveDuplicateFeatures();
}

void MatchFeatures(ImageTriplet& workspace, const PipelineChoice& choice) {
  const Parameters& p = choice.parameters;
  if (choice.matcher == "correlation") {
    workspace.MatchByCorrelation(p.windowRadius, p.correlationThreshold, p.epipolarDistance2, p.searchRadius3,
                                 choice.interiorPeak);
  } else {
    // Points found otherwise (Harris corners, files) get the derivative images an epipolar-gradient
    // detection would have made, as 'match --method epipolar' computes them.
    if (!workspace.DerivativesReady()) workspace.ComputeDerivativeImages(p.derivativeScale, p.filterDiameter);
    // Like the dialog, the matcher gets the derivative scale cut to a whole number.
    const int detectScale = static_cast<int>(p.derivativeScale);
    workspace.MatchByEpipolarGradient(p.egMatchThreshold, p.epipolarDistance2, p.minGradient3,
                                      static_cast<float>(detectScale), p.filterDiameter, p.weightRatio);
  }
}

void FilterMatches(ImageTriplet& workspace, const PipelineChoice& choice) {
  if (!choice.filter) return;
  const Parameters& p = choice.parameters;
  workspace.RemoveInconsistentMatches(p.neighborsConsidered, p.consistentNeighbors, p.dispGradThreshold);
}

}  // namespace tessaly::cli
