#pragma once
// One image triplet from start to finish, as every face runs it: the images decoded (side by side on
// the pool), the geometry installed, points detected (by threshold or by count) or given, matched,
// filtered, and optionally refined to sub-pixel; with the warnings for a result that cannot be right
// and the time of each stage. The command line writes the result to files, Python returns it as arrays.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/GeometryFiles.h"
#include "imaging/FeaturePoint.h"
#include "imaging/ImageBuffer.h"
#include "imaging/TaskPool.h"
#include "pipeline/CornerCounts.h"
#include "pipeline/SubpixelStep.h"
#include "pipeline/TripletSteps.h"
#include "workspace/ImageTriplet.h"

namespace tessaly {

// An image of the triplet: a file to decode, or an image already in memory.
struct TripletImage {
  std::string path;
  std::optional<GrayImage> image;
};

struct TripletRequest {
  std::array<TripletImage, 3> images;
  Geometry geometry;
  // How the tensor came: read from a file in PVT order (true) or storage order (false), or given as
  // values (nothing); only the advice of the geometry warning depends on it.
  std::optional<bool> pvtTensor;
  PipelineChoice choice;  // detector "files": the points come from `givenPoints`
  CornerCountRequest counts;
  // The points of image k (0 or 1) for detector "files", once that image is known (its size bounds
  // them); may throw InputError.
  std::function<FeaturePointList(int k, const GrayImage& image)> givenPoints;
  std::optional<SubpixelRequest> subpixel;
};

// What a face may do beside the pipeline. Both run on the caller's thread.
struct TripletHooks {
  // A warning that cannot wait for the result (an image read with its missing part filled in).
  std::function<void(const std::string&)> warn;
  // Called once the points are final and while the matching runs on the pool: the images and point
  // lists stay unchanged from here on (pictures of the points, digests of the inputs).
  std::function<void(const ImageTriplet&)> besideMatching;
};

struct TripletResult {
  // The thresholds in force where corners were kept by count, with the counts asked for.
  std::optional<std::pair<std::array<CornerSelection, 2>, std::array<CornerCountChoice, 2>>> cornerCounts;
  int points1 = 0, points2 = 0;
  int matchesBeforeFilter = 0;
  std::optional<int> matchesAfterFilter;  // none when the filter was off
  std::vector<std::string> warnings;
  // (stage, milliseconds) in the order run: load, detection (when detected), matching, filter (when on),
  // subpixel (when asked).
  std::vector<std::pair<std::string, double>> stageMilliseconds;
  std::optional<RefinedOutput> refined;
};

// Runs the request in `workspace` (new: the caller owns it, so that work it queued in a hook can end
// before the images and lists go); afterwards the workspace holds the images, the points of images 1
// and 2 and the final matches (GetMatches(3)). The pool decodes the images and runs the matching beside
// the hooks. Throws InputError for an image or point file that cannot be read.
TripletResult RunTriplet(TripletRequest request, ImageTriplet& workspace, TaskPool& pool,
                         const TripletHooks& hooks = {});

}  // namespace tessaly
