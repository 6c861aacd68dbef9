/*
 * Words the verdicts of the run checks for the dialog; apart from asking FewPointsWarning about
 * each count, the functions decide nothing about the data themselves. The three warning functions
 * return no value when there is nothing to say, which the dialog's SetWarning stores as an empty
 * entry, so an earlier warning of that kind disappears. The point source and the tensor's reading
 * order choose between advice that fits files and advice that fits detection or cameras.
 */
#include "ui/WarningTexts.h"

#include <cmath>
#include <vector>

#include "workspace/MemoryEstimate.h"

namespace tessaly::ui {

std::optional<std::string> FewPointsText(const std::array<std::optional<int>, 2>& counts, PointSource source) {
  // Parallel lists: few[i] is the count of image images[i]. An image that is not loaded has no
  // count and enters neither.
  std::vector<int> images, few;
  for (int k = 0; k < 2; ++k) {
    const std::optional<int>& count = counts[static_cast<size_t>(k)];
    if (!count || !FewPointsWarning(k + 1, *count)) continue;
    images.push_back(k + 1);
    few.push_back(*count);
  }
  if (images.empty()) return std::nullopt;
  // The loop adds at most images 1 and 2 in that order, so any size but 1 means both and few[1]
  // exists.
  const std::string who = images.size() == 1
                              ? "Image " + std::to_string(images[0]) + " has only " + std::to_string(few[0])
                              : "Images 1 and 2 have only " + std::to_string(few[0]) + " and " + std::to_string(few[1]);
  if (source == PointSource::Files) {
    return who + " feature points from the point files (those at least \"Window Radius\" inside the image), too "
                 "few for matching: detect them instead, with \"Auto\" for Harris thresholds that keep a number of "
                 "corners per megapixel.";
  }
  return who + " feature points, too few for matching: \"Auto\" sets the Harris thresholds that keep a number of "
               "corners per megapixel.";
}

std::optional<std::string> GeometryText(const GeometryAgreement& agreement, std::optional<bool> tensorFileOrder) {
  if (agreement.Agrees()) return std::nullopt;
  std::string text = "F and T disagree: points on the epipolar lines of F transfer through T to image-3 positions " +
                     (std::isfinite(agreement.asRead) ? FormatPixels(agreement.asRead) + " px apart." : "that do not exist.");
  // Changing the box is advised only when T came from a file and the other order agrees with F.
  // The value is the box's state at reading, so the advice is its opposite: true leads to "uncheck
  // it".
  if (tensorFileOrder && agreement.OtherOrderAgrees()) {
    text += *tensorFileOrder ? " Read with \"PVT Tensor\" unchecked, the tensor file agrees with F: uncheck it and "
                               "open F and T again."
                             : " Read with \"PVT Tensor\" checked, the tensor file agrees with F: check it and "
                               "open F and T again.";
  } else {
    text += " Check that F and T come from the same cameras.";
  }
  return text;
}

std::optional<std::string> NoMatchText(MatchLoss loss, int points1, int points2, int matchesBeforeFilter,
                                       PointSource source) {
  switch (loss) {
    case MatchLoss::None:
      return std::nullopt;
    case MatchLoss::NoPointsInImage1:
    case MatchLoss::NoPointsInImage2:
      if (source == PointSource::Files) {
        return "0 matches: the point file of image " +
               std::string(loss == MatchLoss::NoPointsInImage1 ? "1" : "2") +
               " gives no feature points at least \"Window Radius\" inside the image.";
      }
      return "0 matches: image " + std::string(loss == MatchLoss::NoPointsInImage1 ? "1" : "2") +
             " has no feature points; detect them first (\"Auto\" sets Harris thresholds that keep corners).";
    case MatchLoss::Matcher:
      return "0 matches: the matching paired none of the " + std::to_string(points1) + " and " +
             std::to_string(points2) + " feature points; check that F and T belong to the images.";
    case MatchLoss::Filter:
      // Goes on to the return after the switch, the one text that needs matchesBeforeFilter; the
      // other cases return by themselves.
      break;
  }
  return "0 matches: \"Remove Inconsistencies\" removed all " + std::to_string(matchesBeforeFilter) +
         " matches of the matching.";
}

// The image number is printed as given, so it has to count from 1, unlike the 0-based workspace
// indices.
std::string OversizeImageQuestion(int image, const std::string& path, int width, int height,
                                  std::uint64_t estimatedBytes) {
  return "Image " + std::to_string(image) + ": " + path + " is " + DescribeImageSize(width, height) +
         ", above the bound of " + std::to_string(kDefaultMaxMegapixels) +
         " megapixels.\nWith it, detection and matching would need about " + FormatGigabytes(estimatedBytes) +
         " of memory.\n\nLoad it anyway?";
}

}  // namespace tessaly::ui
