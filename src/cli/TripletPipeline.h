#pragma once
// The pipeline of one image triplet as 'run' performs it and 'tracks' repeats it along a sequence: the
// options that choose the detector, the matcher and the filter, and the three stages on a workspace that
// already holds the three images and the geometry.

#include <array>
#include <string>

#include "cli/Options.h"
#include "cli/ParameterOptions.h"
#include "detection/CornerCount.h"
#include "imaging/FeaturePoint.h"
#include "imaging/ImageBuffer.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::cli {

constexpr unsigned kPipelineParameters = kDetectionParameters | kMatchingParameters | kFilterParameters;

struct PipelineChoice {
  std::string detector;  // "harris", "epipolar", "both", or "files" (points read with --corners1/2)
  std::string matcher;   // "correlation" or "epipolar"
  bool filter = true;
  bool interiorPeak = false;  // correlation: drop the matches whose image-3 best is on the search rim
  Parameters parameters;
};

// --detector, (with cornerFiles) --corners1/--corners2, --matcher, --filter, --no-filter. The parameter
// options are added apart (AddParameterOptions with kPipelineParameters), after the caller's own.
void AddPipelineOptions(Options& options, bool cornerFiles);
// Checks the combination (UsageError naming the options) and reads the parameters.
PipelineChoice ReadPipelineChoice(const Options& options);

// The minimum-eigenvalue corners of one image, exactly those the workspace's DetectHarris finds in it,
// for callers that detect an image once and use its points in several triplets.
FeaturePointList DetectHarrisCorners(const GrayImage& image, float threshold, int border);
// The same with the threshold given or chosen by count (as the workspace's DetectHarris with selections);
// `chosen` receives the threshold in force.
FeaturePointList DetectHarrisCorners(const GrayImage& image, const CornerSelection& selection, int border,
                                     CornerCountChoice& chosen);

// Detection as the dialog's detection buttons do it (nothing for "files"). When `harris` is given it
// holds the corners of images 1 and 2 found beforehand with DetectHarrisCorners and the thresholds of
// images 1 and 2; they take the place of the workspace's own Harris detection.
void DetectFeatures(ImageTriplet& workspace, const PipelineChoice& choice,
                    const std::array<const FeaturePointList*, 2>* harris = nullptr);
// The chosen matcher on the workspace's points. Points always come from the same run at the current
// window radius, so the dialog's check of the radius against the one at detection always passes.
void MatchFeatures(ImageTriplet& workspace, const PipelineChoice& choice);
// The disparity-gradient filter; nothing when the choice has it off.
void FilterMatches(ImageTriplet& workspace, const PipelineChoice& choice);

}  // namespace tessaly::cli
