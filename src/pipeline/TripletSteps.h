#pragma once
// The steps of one image triplet as every face runs them: the choice of detector, matcher and filter,
// and the detection, matching and filter on a workspace that already holds the three images and the
// geometry.

#include <array>
#include <optional>
#include <string>

#include "detection/CornerCount.h"
#include "imaging/FeaturePoint.h"
#include "imaging/ImageBuffer.h"
#include "pipeline/ParameterTable.h"
#include "workspace/ImageTriplet.h"

namespace tessaly {

struct PipelineChoice {
  std::string detector = "harris";     // "harris", "epipolar", "both", or "files" (points given)
  std::string matcher = "correlation";  // "correlation" or "epipolar"
  bool filter = true;
  bool interiorPeak = false;  // correlation: drop the matches whose image-3 best is on the search rim
  Parameters parameters;
};

// Why a choice cannot run: the keyword at fault ("detector", "matcher", "interior_peak") and what is
// wrong with it ("must be harris, epipolar or both, not 'x'"). Each face puts its own spelling of the
// keyword in front (--interior-peak, interior_peak).
struct ChoiceError {
  std::string keyword;
  std::string text;
};
std::optional<ChoiceError> PipelineChoiceError(const PipelineChoice& choice);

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

}  // namespace tessaly
