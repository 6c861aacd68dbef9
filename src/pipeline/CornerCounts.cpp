/*
 * Turns a request to keep Harris corners by count into one CornerSelection per image, then words
 * and records the thresholds that were chosen. The selection code validates nothing itself, so the
 * two checks belong before it. The choices made from the selections feed both the printed line and
 * the report values. No state is kept between calls, and index 0 stands for image 1 throughout.
 */
#include "pipeline/CornerCounts.h"

#include <cstdio>

#include "pipeline/RequestError.h"

namespace tessaly {
namespace {

// Nine significant digits read back as the same float.
std::string ThresholdText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

}  // namespace

void CheckCornerCounts(const CornerCountRequest& request, const std::array<bool, 2>& thresholdGiven) {
  if (request.perMegapixel && !(*request.perMegapixel >= 0)) {  // NaN included
    throw RequestError("{corners_per_megapixel} must not be negative");
  }
  // A count of 0 is an engaged optional, so it passes here and still means selection by count, not
  // by threshold.
  for (size_t k = 0; k < 2; ++k) {
    if (!request.maxCorners[k]) continue;
    const std::string name = "{max_corners" + std::to_string(k + 1) + "}";
    if (*request.maxCorners[k] < 0) throw RequestError(name + " must not be negative");
    if (request.perMegapixel) throw RequestError("give {corners_per_megapixel} or " + name + ", not both");
  }
  // ByCount is true for both images when a per-megapixel count is set, so such a count also
  // conflicts with a threshold given for just one image: perMegapixel with harris_threshold2 given
  // fails at k = 1.
  for (int k = 0; k < 2; ++k) {
    if (request.ByCount(k) && thresholdGiven[static_cast<size_t>(k)]) {
      const std::string number = std::to_string(k + 1);
      throw RequestError("{harris_threshold" + number + "} and a corner count for image " + number +
                         " exclude each other");
    }
  }
}

void CheckCornerCountDetector(const CornerCountRequest& request, const std::string& detector) {
  if (request.Any() && detector != "harris" && detector != "both") {
    throw RequestError("corner counts apply to {detector} harris or both");
  }
}

CornerSelection CornerSelectionFor(const CornerCountRequest& request, const Parameters& parameters, int role,
                                   const GrayImage& image) {
  CornerSelection selection;
  // The role's threshold is filled in even when a count follows; an empty count is what marks
  // selection by threshold.
  selection.threshold = role == 0 ? parameters.harrisThreshold1 : parameters.harrisThreshold2;
  if (request.perMegapixel) {
    selection.count = CornerCountForImage(*request.perMegapixel, image.Width(), image.Height());
  } else if (request.maxCorners[static_cast<size_t>(role)]) {
    selection.count = *request.maxCorners[static_cast<size_t>(role)];
  }
  return selection;
}

std::array<CornerSelection, 2> CornerSelections(const CornerCountRequest& request, const Parameters& parameters,
                                                const GrayImage& image1, const GrayImage& image2) {
  return {CornerSelectionFor(request, parameters, 0, image1), CornerSelectionFor(request, parameters, 1, image2)};
}

// Builds the sentence and the repeat options in one pass. The heading depends on the text still
// being empty, not on k, so it also appears when only image 2 was selected by count.
std::string DescribeCornerCounts(const std::array<CornerSelection, 2>& selections,
                                 const std::array<CornerCountChoice, 2>& choices) {
  std::string text, repeat;
  for (size_t k = 0; k < 2; ++k) {
    if (!selections[k].count) continue;
    const std::string number = std::to_string(k + 1);
    text += (text.empty() ? "Harris thresholds chosen by count: image " : ", image ") + number + " " +
            ThresholdText(choices[k].threshold) + " (" + std::to_string(*selections[k].count) + " asked)";
    repeat += " --harris-threshold" + number + " " + ThresholdText(choices[k].threshold);
  }
  if (text.empty()) return text;
  return text + "; the same points:" + repeat + "\n";
}

void RecordCornerCounts(const CornerCountRequest& request, const std::array<CornerCountChoice, 2>& choices,
                        std::vector<std::pair<std::string, double>>& reportValues) {
  // Overwrites matching entries in place and adds none for a name that is absent. Both choices
  // must hold a threshold, including that of an image selected without a count.
  for (auto& [name, value] : reportValues) {
    if (name == "harris-threshold1") value = choices[0].threshold;
    if (name == "harris-threshold2") value = choices[1].threshold;
  }
  if (request.perMegapixel) reportValues.emplace_back("corners-per-megapixel", *request.perMegapixel);
  for (size_t k = 0; k < 2; ++k) {
    if (request.maxCorners[k]) reportValues.emplace_back("max-corners" + std::to_string(k + 1), *request.maxCorners[k]);
  }
}

}  // namespace tessaly
