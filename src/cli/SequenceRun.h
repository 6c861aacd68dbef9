#pragma once
// The map step of 'tracks': the pipeline of 'run' on every triplet of a sequence, on several worker
// threads. Each image is loaded once and its Harris corners detected once (per selection) however many
// triplets use it; the image is released when its last triplet is done. A view is image 1 of one triplet
// and image 2 of the one before: it gets the selection of image 1 there and of image 2 here, as 'run'
// on each triplet would (--corners-per-megapixel: the same count in both roles, so one detection). The epipolar-gradient
// detection depends on the epipolar geometry of the pair, so it runs per triplet as in 'run'.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/CornerCountOptions.h"
#include "cli/TripletPipeline.h"
#include "files/GeometryFiles.h"
#include "files/SequenceListFile.h"
#include "matching/Match.h"
#include "refine/MatchRefinement.h"
#include "sequence/TripletLayout.h"

namespace tessaly::cli {

// What one triplet gave and how long it took (milliseconds per stage, in the order run).
struct TripletRecord {
  int triplet = 0;
  std::array<int, 3> views{};
  // The feature points of images 1 and 2; unknown for a run folder whose report does not count them.
  std::optional<int> points1 = 0, points2 = 0;
  int matchesBeforeFilter = 0;
  std::optional<int> matchesAfterFilter;
  std::optional<int> subpixelFailed;  // matches that kept their integer position, with --subpixel
  std::optional<int> subpixelScale;   // the scale --subpixel-scale auto chose
  // The Harris thresholds of images 1 and 2 where a corner count chose them: 'run' on the triplet with
  // them as --harris-threshold1/2 detects the same points.
  std::array<std::optional<float>, 2> thresholdsByCount;
  std::vector<std::pair<std::string, double>> stageMilliseconds;
  double totalMilliseconds = 0;
};

struct SequenceRunSettings {
  std::vector<SequenceView> views;
  TripletLayout layout;
  std::vector<Geometry> geometry;  // per triplet
  PipelineChoice choice;
  CornerCountRequest counts;       // Harris corners by count instead of the thresholds of the choice
  int jobs = 1;
  std::string picturesFolder;      // the result pictures of triplet t go to <folder>/triplet-<t>/; none if empty
  std::optional<RefinementParameters> subpixel;  // refine every triplet's matches when set
};

struct SequenceRunResult {
  std::vector<std::vector<Match>> matches;  // per triplet, as 'run' writes them
  std::vector<std::vector<SubpixelMatch>> refined;  // per triplet, beside matches, with settings.subpixel
  std::vector<TripletRecord> records;       // per triplet
};

// Calls finished(record) under a lock as each triplet ends. Throws the first InputError of any worker
// (an image that cannot be read, a picture that cannot be written) after the others have stopped.
SequenceRunResult RunSequence(const SequenceRunSettings& settings,
                              const std::function<void(const TripletRecord&)>& finished);

}  // namespace tessaly::cli
