#include "cli/SequenceRun.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <future>
#include <mutex>

#include "cli/CliSupport.h"
#include "cli/Command.h"
#include "cli/PictureFiles.h"
#include "cli/TripletPictureFolders.h"
#include "imaging/TaskPool.h"
#include "refine/ScaleChoice.h"
#include "workspace/Annotation.h"
#include "workspace/ImageTriplet.h"

namespace tessaly::cli {

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The match as matches-subpixel.txt holds it (each coordinate written to 1/1000 pixel and read back),
// so that tracks from run folders and from one call carry the same numbers.
void AsWritten(SubpixelMatch& match) {
  for (double* coordinates : {match.x, match.y}) {
    for (int v = 0; v < 3; ++v) {
      char number[48];
      const double rounded = std::round(coordinates[v] * 1000) / 1000;
      std::snprintf(number, sizeof number, "%.3f", rounded == 0 ? 0.0 : rounded);
      coordinates[v] = std::strtod(number, nullptr);
    }
  }
}

// One view's image and Harris corners, made by whichever triplet needs them first.
struct ViewSlot {
  std::mutex mutex;
  std::optional<GrayImage> image;
  std::array<std::optional<FeaturePointList>, 2> harris;  // as image 1 and as image 2 (their selections)
  std::array<CornerCountChoice, 2> chosen;                 // the thresholds in force of those detections
  int usesLeft = 0;
};

class SequenceRunner {
 public:
  SequenceRunner(const SequenceRunSettings& settings, const std::function<void(const TripletRecord&)>& finished)
      : m_settings(settings), m_finished(finished), m_slots(settings.views.size()) {
    const int triplets = settings.layout.TripletCount();
    for (int t = 0; t < triplets; ++t) {
      for (const int view : settings.layout.Views(t)) ++m_slots[static_cast<size_t>(view)].usesLeft;
    }
    m_result.matches.resize(static_cast<size_t>(triplets));
    if (settings.subpixel) m_result.refined.resize(static_cast<size_t>(triplets));
    m_result.records.resize(static_cast<size_t>(triplets));
  }

  SequenceRunResult Run() {
    const int triplets = m_settings.layout.TripletCount();
    {
      // One whole triplet per task; inside a task the matchers and OpenCV stay on its thread. With one
      // job the pool runs each triplet on this thread, which then splits its work over the cores.
      TaskPool pool(std::min(m_settings.jobs, triplets));
      std::vector<std::future<void>> done;
      for (int t = 0; t < triplets; ++t) {
        done.push_back(pool.Submit([this, t] {
          if (m_stop) return;
          try {
            RunTriplet(t);
          } catch (...) {
            m_stop = true;
            throw;
          }
        }));
      }
      // The failure of the earliest triplet is the one reported; later triplets are skipped after it.
      std::exception_ptr failure;
      for (std::future<void>& triplet : done) {
        try {
          triplet.get();
        } catch (...) {
          m_stop = true;
          if (!failure) failure = std::current_exception();
        }
      }
      if (failure) std::rethrow_exception(failure);
    }
    return std::move(m_result);
  }

 private:
  // The image of a view, loaded on first use; the caller holds the slot's lock.
  const GrayImage& Image(int view, ViewSlot& slot) {
    if (!slot.image) slot.image = LoadImageOrThrow(m_settings.views[static_cast<size_t>(view)].image);
    return *slot.image;
  }

  // The view's Harris corners as image `role` (0 or 1) of a triplet and the threshold in force; the
  // image's slot must be locked.
  const FeaturePointList& Harris(int view, ViewSlot& slot, int role, CornerCountChoice& chosen) {
    const Parameters& p = m_settings.choice.parameters;
    const GrayImage& image = Image(view, slot);
    const CornerSelection selection = CornerSelectionFor(m_settings.counts, p, role, image);
    // When both roles select alike they share one detection.
    const CornerSelection other = CornerSelectionFor(m_settings.counts, p, 1 - role, image);
    const bool same = selection.count == other.count && (selection.count || selection.threshold == other.threshold);
    const size_t slotRole = same ? 0 : static_cast<size_t>(role);
    std::optional<FeaturePointList>& list = slot.harris[slotRole];
    if (!list) list = DetectHarrisCorners(image, selection, p.windowRadius, slot.chosen[slotRole]);
    chosen = slot.chosen[slotRole];
    return *list;
  }

  void RunTriplet(int t) {
    const Clock::time_point start = Clock::now();
    const std::array<int, 3> views = m_settings.layout.Views(t);
    const PipelineChoice& choice = m_settings.choice;
    const bool harris = choice.detector == "harris" || choice.detector == "both";
    TripletRecord& record = m_result.records[static_cast<size_t>(t)];
    record.triplet = t;
    record.views = views;

    // Load (and, for images 1 and 2, the shared Harris detection), one view at a time under its lock.
    double detectionMs = 0;
    ImageTriplet workspace;
    std::array<FeaturePointList, 2> corners;
    Clock::time_point stage = Clock::now();
    for (int k = 0; k < 3; ++k) {
      ViewSlot& slot = m_slots[static_cast<size_t>(views[static_cast<size_t>(k)])];
      std::lock_guard<std::mutex> lock(slot.mutex);
      workspace.SetImage(k, Image(views[static_cast<size_t>(k)], slot));
      if (k < 2 && harris) {
        const Clock::time_point detect = Clock::now();
        CornerCountChoice chosen;
        corners[static_cast<size_t>(k)] = Harris(views[static_cast<size_t>(k)], slot, k, chosen);
        if (m_settings.counts.ByCount(k)) record.thresholdsByCount[static_cast<size_t>(k)] = chosen.threshold;
        detectionMs += MillisecondsSince(detect);
      }
    }
    const Geometry& geometry = m_settings.geometry[static_cast<size_t>(t)];
    workspace.SetGeometry(geometry.T.data(), geometry.F.data());
    record.stageMilliseconds.emplace_back("load", MillisecondsSince(stage) - detectionMs);

    stage = Clock::now();
    const std::array<const FeaturePointList*, 2> shared = {&corners[0], &corners[1]};
    DetectFeatures(workspace, choice, &shared);
    record.points1 = workspace.GetFeatureList(0)->Count();
    record.points2 = workspace.GetFeatureList(1)->Count();
    record.stageMilliseconds.emplace_back("detection", detectionMs + MillisecondsSince(stage));

    stage = Clock::now();
    MatchFeatures(workspace, choice);
    const Matches& matches = *workspace.GetMatches(3);
    record.matchesBeforeFilter = matches.Count();
    record.stageMilliseconds.emplace_back("matching", MillisecondsSince(stage));
    if (choice.filter) {
      stage = Clock::now();
      FilterMatches(workspace, choice);
      record.matchesAfterFilter = matches.Count();
      record.stageMilliseconds.emplace_back("filter", MillisecondsSince(stage));
    }
    m_result.matches[static_cast<size_t>(t)] = matches.Records();
    if (m_settings.subpixel) {
      stage = Clock::now();
      RefinementResult refined;
      if (m_settings.subpixel->scale == RefinementParameters::kChosenScale) {
        ScaledRefinement chosen = RefineAtChosenScale(*workspace.GetImage(0), *workspace.GetImage(1),
                                                      *workspace.GetImage(2), matches.Records(), *m_settings.subpixel,
                                                      matches.CopyFundamentalMatrix(), matches.TrifocalTensor());
        record.subpixelScale = chosen.choice.scale;
        refined = std::move(chosen.result);
      } else {
        refined = RefineMatches(*workspace.GetImage(0), *workspace.GetImage(1), *workspace.GetImage(2),
                                matches.Records(), *m_settings.subpixel);
      }
      for (SubpixelMatch& match : refined.matches) AsWritten(match);
      m_result.refined[static_cast<size_t>(t)] = std::move(refined.matches);
      record.subpixelFailed = refined.failed;
      record.stageMilliseconds.emplace_back("subpixel", MillisecondsSince(stage));
    }

    if (!m_settings.picturesFolder.empty()) {
      stage = Clock::now();
      const std::string folder = TripletPictureFolder(m_settings.picturesFolder, t);
      MakeFolderOrThrow(folder);
      WritePictureOrThrow(folder + "/corners-1.png", DrawFeaturePoints(*workspace.GetImage(0), *workspace.GetFeatureList(0)));
      WritePictureOrThrow(folder + "/corners-2.png", DrawFeaturePoints(*workspace.GetImage(1), *workspace.GetFeatureList(1)));
      WritePictureOrThrow(folder + "/matches-1-2.png", DrawMatchVectors(*workspace.GetImage(0), matches, 0));
      WritePictureOrThrow(folder + "/matches-2-3.png", DrawMatchVectors(*workspace.GetImage(1), matches, 1));
      record.stageMilliseconds.emplace_back("pictures", MillisecondsSince(stage));
    }
    record.totalMilliseconds = MillisecondsSince(start);

    // An image no later triplet needs is released; its corners stay (they are small).
    for (const int view : views) {
      ViewSlot& slot = m_slots[static_cast<size_t>(view)];
      std::lock_guard<std::mutex> lock(slot.mutex);
      if (--slot.usesLeft == 0) slot.image.reset();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_finished) m_finished(record);
  }

  const SequenceRunSettings& m_settings;
  const std::function<void(const TripletRecord&)>& m_finished;
  std::vector<ViewSlot> m_slots;
  SequenceRunResult m_result;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
};

}  // namespace

SequenceRunResult RunSequence(const SequenceRunSettings& settings,
                              const std::function<void(const TripletRecord&)>& finished) {
  return SequenceRunner(settings, finished).Run();
}

}  // namespace tessaly::cli
