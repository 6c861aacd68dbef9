#pragma once
// Harris corners kept by count instead of above a fixed threshold: a number per megapixel for both
// images, or a number per image. The selection of each image, and how a run says and records what
// threshold the count chose.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "detection/CornerCount.h"
#include "imaging/ImageBuffer.h"
#include "pipeline/ParameterTable.h"

namespace tessaly {

struct CornerCountRequest {
  std::optional<double> perMegapixel;              // both images
  std::array<std::optional<int>, 2> maxCorners;    // per image
  bool Any() const { return perMegapixel || maxCorners[0] || maxCorners[1]; }
  // Image 1 (role 0) or image 2 (role 1) is selected by count.
  bool ByCount(int role) const { return perMegapixel || maxCorners[static_cast<size_t>(role)]; }
};

// The rules of a request, as RequestError naming the settings as {keyword}: no negative count, a count
// per megapixel or per image but not both, and no count for an image whose threshold was given too
// (thresholdGiven: harris_threshold1/2 set by the caller).
void CheckCornerCounts(const CornerCountRequest& request, const std::array<bool, 2>& thresholdGiven);
// Counts need a detector with a Harris part (harris or both): RequestError otherwise.
void CheckCornerCountDetector(const CornerCountRequest& request, const std::string& detector);

// The selection of an image in the role of image 1 (role 0) or image 2 (role 1): its count when asked
// for (from the image's size for the per-megapixel form), else that role's threshold of the parameters.
CornerSelection CornerSelectionFor(const CornerCountRequest& request, const Parameters& parameters, int role,
                                   const GrayImage& image);

// Both images' selections (CornerSelectionFor of image 1 and image 2).
std::array<CornerSelection, 2> CornerSelections(const CornerCountRequest& request, const Parameters& parameters,
                                                const GrayImage& image1, const GrayImage& image2);

// "Harris thresholds chosen by count: image 1 12.3456789 (2074 asked), image 2 ..." for the
// images that were selected by count, with the options that repeat the detection; empty otherwise.
std::string DescribeCornerCounts(const std::array<CornerSelection, 2>& selections,
                                 const std::array<CornerCountChoice, 2>& choices);

// The thresholds in force (chosen or given) in place of the report's harris-threshold1/2, and the
// count options as report entries.
void RecordCornerCounts(const CornerCountRequest& request, const std::array<CornerCountChoice, 2>& choices,
                        std::vector<std::pair<std::string, double>>& reportValues);

}  // namespace tessaly
