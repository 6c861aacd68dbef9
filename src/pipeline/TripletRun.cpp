#include "pipeline/TripletRun.h"

#include <chrono>
#include <future>

#include "pipeline/ImageLoads.h"
#include "pipeline/TripletWarnings.h"

namespace tessaly {
namespace {

using Clock = std::chrono::steady_clock;

class StageClock {
 public:
  explicit StageClock(std::vector<std::pair<std::string, double>>& stages) : m_stages(stages) {}
  // Closes the running stage under `name` and starts the next one.
  void Finish(const char* name) { FinishAt(name, Clock::now()); }
  // Starts the next stage now: what ran since the last stage ended is left out of both.
  void Restart() { m_start = Clock::now(); }
  // The same for a stage that ended at `end` on another thread.
  void FinishAt(const char* name, Clock::time_point end) {
    m_stages.emplace_back(name, std::chrono::duration<double, std::milli>(end - m_start).count());
    m_start = end;
  }

 private:
  std::vector<std::pair<std::string, double>>& m_stages;
  Clock::time_point m_start = Clock::now();
};

// Waits for a task that uses the caller's objects, however the caller's scope ends.
class TaskWait {
 public:
  explicit TaskWait(std::future<void>& task) : m_task(task) {}
  ~TaskWait() {
    if (m_task.valid()) m_task.wait();
  }
  TaskWait(const TaskWait&) = delete;
  TaskWait& operator=(const TaskWait&) = delete;

 private:
  std::future<void>& m_task;
};

}  // namespace

TripletResult RunTriplet(TripletRequest request, ImageTriplet& workspace, TaskPool& pool, const TripletHooks& hooks) {
  TripletResult result;
  const PipelineChoice& choice = request.choice;
  const Parameters& p = choice.parameters;
  const bool givenPoints = choice.detector == "files";
  StageClock clock(result.stageMilliseconds);

  // Image 3 is first read by the matching: a detection starts as soon as images 1 and 2 are decoded and
  // runs beside image 3's decoding.
  std::vector<std::string> paths;
  for (const TripletImage& image : request.images) paths.push_back(image.image ? std::string() : image.path);
  ImageLoads loads(pool, paths, hooks.warn);
  auto take = [&](size_t k) {
    TripletImage& image = request.images[k];
    return image.image ? std::move(*image.image) : loads.TakeOrThrow(k);
  };
  // The geometry is installed after the images, so that it reaches the detectors they create.
  workspace.SetImage(0, take(0));
  workspace.SetImage(1, take(1));
  workspace.SetGeometry(request.geometry.T.data(), request.geometry.F.data());
  if (givenPoints) {
    for (int k = 0; k < 2; ++k) *workspace.GetFeatureList(k) = request.givenPoints(k, *workspace.GetImage(k));
    workspace.SetImage(2, take(2));
  }
  clock.Finish("load");

  if (request.counts.Any()) {
    // The Harris part by count; the lists then stand in for the pipeline's own Harris detection.
    const std::array<CornerSelection, 2> selections =
        CornerSelections(request.counts, p, *workspace.GetImage(0), *workspace.GetImage(1));
    const std::array<CornerCountChoice, 2> chosen =
        workspace.DetectHarris(selections[0], selections[1], p.windowRadius);
    const FeaturePointList corners1 = *workspace.GetFeatureList(0), corners2 = *workspace.GetFeatureList(1);
    const std::array<const FeaturePointList*, 2> harris = {&corners1, &corners2};
    DetectFeatures(workspace, choice, &harris);
    result.cornerCounts.emplace(selections, chosen);
  } else {
    DetectFeatures(workspace, choice);
  }
  result.points1 = workspace.GetFeatureList(0)->Count();
  result.points2 = workspace.GetFeatureList(1)->Count();
  const PointSource pointSource = givenPoints ? PointSource::Files : PointSource::Detection;
  TripletWarnings warnings;
  warnings.CheckGeometry(request.geometry, request.pvtTensor, *workspace.GetImage(0), *workspace.GetImage(1));
  warnings.CheckPoints(result.points1, result.points2, pointSource);
  if (!givenPoints) {
    workspace.SetImage(2, take(2));
    clock.Finish("detection");
  }

  // Matching and the filter run as one task, first in the pool's queue, beside the caller's hook.
  Matches& matches = *workspace.GetMatches(3);
  Clock::time_point matched, filtered;
  std::future<void> matching = pool.Submit([&] {
    MatchFeatures(workspace, choice);
    result.matchesBeforeFilter = matches.Count();
    matched = Clock::now();
    if (choice.filter) {
      FilterMatches(workspace, choice);
      result.matchesAfterFilter = matches.Count();
      filtered = Clock::now();
    }
  });
  {
    const TaskWait wait(matching);
    if (hooks.besideMatching) hooks.besideMatching(workspace);
    matching.get();
  }
  warnings.CheckMatches(result.points1, result.points2, result.matchesBeforeFilter, result.matchesAfterFilter,
                        pointSource);
  result.warnings = warnings.Texts();
  clock.FinishAt("matching", matched);
  if (choice.filter) clock.FinishAt("filter", filtered);

  if (request.subpixel) {
    // With one thread the pool's tasks of the hook ran inline since the filter: they are not refinement.
    clock.Restart();
    result.refined = RefineFinishedMatches(*workspace.GetImage(0), *workspace.GetImage(1), *workspace.GetImage(2),
                                           matches, *request.subpixel);
    clock.Finish("subpixel");
  }
  return result;
}

}  // namespace tessaly
