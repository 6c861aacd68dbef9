/*
 * Checks a choice of detector and matcher, then turns it into calls on the workspace, with the
 * numbers taken from the choice's parameters. The steps hand data on through the workspace alone:
 * detection fills its point lists, matching reads them, and the filter thins the matches, so they
 * must run in that order. The Harris functions need no workspace; their lists can be handed to the
 * detection step later.
 */
#include "pipeline/TripletSteps.h"

#include "detection/CornerDetector.h"

namespace tessaly {

// Stops at the first fault, so a choice with several reports one at a time.
std::optional<ChoiceError> PipelineChoiceError(const PipelineChoice& choice) {
  const std::string& detector = choice.detector;
  if (detector != "files" && detector != "harris" && detector != "epipolar" && detector != "both") {
    return ChoiceError{"detector", "must be harris, epipolar or both, not '" + detector + "'"};
  }
  if (choice.matcher != "correlation" && choice.matcher != "epipolar") {
    return ChoiceError{"matcher", "must be correlation or epipolar, not '" + choice.matcher + "'"};
  }
  // The matcher's name is valid by now, so this catches "epipolar" with interiorPeak on;
  // MatchFeatures hands the flag to the correlation matcher alone and would otherwise drop it
  // silently.
  if (choice.interiorPeak && choice.matcher != "correlation") {
    return ChoiceError{"interior_peak", "applies to the correlation matcher"};
  }
  return std::nullopt;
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
    // Corners found beforehand are copied in, so the caller's lists stay as they are for the next
    // triplet; both pointers must be set.
    if (harris) {
      *workspace.GetFeatureList(0) = *(*harris)[0];
      *workspace.GetFeatureList(1) = *(*harris)[1];
    } else {
      workspace.DetectHarris(p.harrisThreshold1, p.harrisThreshold2, p.windowRadius);
    }
  }
  if (detector == "epipolar" || detector == "both") {
    // The last argument is true for "epipolar" alone; for "both" it is false, as the lists already
    // hold the Harris corners.
    workspace.DetectEpipolarGradient(p.derivativeScale, p.filterDiameter, p.egDetectThreshold, p.windowRadius,
                                     p.lineSkip, p.columnSkip, detector == "epipolar");
  }
  if (detector == "both") workspace.RemoveDuplicateFeatures();
}

// Any matcher name but "correlation" takes the epipolar branch, so names must have passed
// PipelineChoiceError first.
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
    // A derivativeScale of 1.5 arrives here as 1.0, while derivative images computed above use the
    // full 1.5.
    workspace.MatchByEpipolarGradient(p.egMatchThreshold, p.epipolarDistance2, p.minGradient3,
                                      static_cast<float>(detectScale), p.filterDiameter, p.weightRatio);
  }
}

void FilterMatches(ImageTriplet& workspace, const PipelineChoice& choice) {
  if (!choice.filter) return;
  const Parameters& p = choice.parameters;
  workspace.RemoveInconsistentMatches(p.neighborsConsidered, p.consistentNeighbors, p.dispGradThreshold);
}

}  // namespace tessaly
