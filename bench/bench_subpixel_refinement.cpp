// Sub-pixel refinement against the matching it follows, on a rendered three-view scene (the scene of
// 'tessaly-cli synth', 1280 x 960, seed 1): minimum-eigenvalue corners (and, in the second case,
// epipolar-gradient points as well) matched by correlation and filtered as 'run' does by default, then
// the surviving matches refined by each method. main() prints refinement time / matching time.

#include <cstdio>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "evaluation/SyntheticScene.h"
#include "files/GeometryFiles.h"
#include "refine/AlignmentKernels.h"
#include "refine/FeatureRefinement.h"
#include "refine/MatchRefinement.h"
#include "support/MatcherBench.h"
#include "workspace/ImageTriplet.h"

namespace tessaly {
namespace {

constexpr int kWidth = 1280, kHeight = 960, kRadius = 4;

struct Scene {
  ImageTriplet harris, both;  // detected, matched and filtered
};

void Prepare(ImageTriplet& workspace, const SyntheticScene& scene, const std::array<PinholeCamera, 3>& cameras,
             const Geometry& geometry, bool withEpipolar) {
  for (int view = 0; view < 3; ++view) {
    workspace.SetImage(view, scene.Render(cameras[view], kWidth, kHeight, view));
  }
  workspace.SetGeometry(geometry.T.data(), geometry.F.data());
  workspace.DetectHarris(2, 2, kRadius);
  if (withEpipolar) {
    workspace.DetectEpipolarGradient(2, 9, 60, kRadius, 5, 1, false);
    workspace.RemoveDuplicateFeatures();
  }
  workspace.MatchByCorrelation(kRadius, 0.5f, 1.0f, 2);
  workspace.RemoveInconsistentMatches(3, 2, 1.0f);
}

Scene& GetScene() {
  static Scene scene;
  static const bool prepared = [] {
    const SyntheticScene world(1);
    const auto cameras = world.Cameras(kWidth, kHeight);
    const FileResult<Geometry> geometry =
        DeriveGeometry(cameras[0].Matrix(), cameras[1].Matrix(), cameras[2].Matrix());
    Prepare(scene.harris, world, cameras, geometry.value, false);
    Prepare(scene.both, world, cameras, geometry.value, true);
    return true;
  }();
  (void)prepared;
  return scene;
}

ImageTriplet& Pick(int which) { return which == 0 ? GetScene().harris : GetScene().both; }
const char* Name(int which) { return which == 0 ? "harris" : "both"; }

void BM_Matching(benchmark::State& state) {
  const ImageTriplet& w = Pick(static_cast<int>(state.range(0)));
  Matches matches = *w.GetMatches(3);
  bench::TimeRuns(state, std::string("matching ") + Name(static_cast<int>(state.range(0))), [&] {
    matches.MatchByCorrelation(*w.GetImage(0), *w.GetImage(1), *w.GetImage(2), *w.GetFeatureList(0),
                               *w.GetFeatureList(1), kRadius, 0.5f, 1.0f, 2);
  });
  state.counters["matches"] = matches.Count();
}

void BM_Refinement(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const ImageTriplet& w = Pick(which);
  RefinementParameters parameters;
  parameters.windowRadius = kRadius;
  parameters.method = static_cast<AlignmentMethod>(state.range(1));
  parameters.halfResolutionRetry = state.range(2) != 0;
  const char* methods[] = {"alignment", "translation", "parabola"};
  RefinementResult result;
  const std::string retry = parameters.halfResolutionRetry ? "" : " (no retry)";
  bench::TimeRuns(state, std::string(methods[state.range(1)]) + retry + " " + Name(which), [&] {
    result = RefineMatches(*w.GetImage(0), *w.GetImage(1), *w.GetImage(2), w.GetMatches(3)->Records(), parameters);
  });
  state.counters["matches"] = static_cast<double>(result.matches.size());
  state.counters["failed"] = result.failed;
}

// The pieces of the default alignment, per call, at the matches of the harris scene (radius 4): forming
// x1's template (with its affine planes), one translation step's sampling and sums, one affine step's.
// Times per call are the CPU time over the calls (one thread).
void BM_AlignmentPieces(benchmark::State& state) {
  const ImageTriplet& w = Pick(0);
  const std::vector<Match>& records = w.GetMatches(3)->Records();
  const GrayImage& image1 = *w.GetImage(0);
  const GrayImage& image2 = *w.GetImage(1);
  const AlignmentKernels& kernels = Kernels();
  const int side = 2 * kRadius + 1;
  const size_t padded = (static_cast<size_t>(side) * side + kKernelLanes - 1) / kKernelLanes * kKernelLanes;
  std::vector<float> planes(9 * padded), window(padded, 0);
  TemplateSums sums;
  double out[8], sink = 0;
  const int piece = static_cast<int>(state.range(0));
  const char* names[] = {"template", "translation step", "affine step"};
  bench::TimeRuns(
      state, names[piece],
      [&] {
        for (const Match& m : records) {
          if (piece == 0) {
            kernels.buildTemplate(image1.Row(m.y[0]) + m.x[0], image1.Stride(), kRadius, true, planes.data(), padded,
                                  sums);
            sink += sums.normal[0];
          } else if (piece == 1) {
            kernels.sampleShifted(image2.Row(m.y[1] - kRadius) + m.x[1] - kRadius, image2.Stride(), 0.3f, 0.6f, side,
                                  window.data());
            kernels.windowSums2(window.data(), planes.data() + padded, padded, out);
            sink += out[2];
          } else {
            kernels.sampleAffine(image2.Row(m.y[1]) + m.x[1], image2.Stride(), 0.3f, 0.6f, 1.02f, 0.01f, -0.02f, 0.97f,
                                 planes.data() + 7 * padded, planes.data() + 8 * padded, padded, window.data());
            kernels.windowSums6(window.data(), planes.data() + padded, padded, out);
            sink += out[2];
          }
        }
      },
      1.0 / static_cast<double>(records.size()));
  benchmark::DoNotOptimize(sink);
}

// The default refinement of one record in the order it runs, per record of the harris scene, one thread:
// x1's template (with its Cholesky factor), x1's feature peak, the template with the alignments in
// images 2 and 3 (every step's sampling, sums and arithmetic, each waiting on the one before), and the
// whole record (RefineMatch). Unlike the pieces above, these add up to the refinement.
void BM_RecordPieces(benchmark::State& state) {
  const ImageTriplet& w = Pick(0);
  const std::vector<Match>& records = w.GetMatches(3)->Records();
  const GrayImage& image1 = *w.GetImage(0);
  const GrayImage& image2 = *w.GetImage(1);
  const GrayImage& image3 = *w.GetImage(2);
  RefinementParameters parameters;
  parameters.windowRadius = kRadius;
  const int piece = static_cast<int>(state.range(0));
  const char* names[] = {"record: template", "record: feature peak", "record: template, alignments",
                         "record: whole"};
  double sink = 0;
  bench::TimeRuns(
      state, names[piece],
      [&] {
        for (const Match& m : records) {
          if (piece == 0) {
            const WindowTemplate window(image1, m.x[0], m.y[0], kRadius, AlignmentMethod::Alignment);
            sink += window.Valid();
          } else if (piece == 1) {
            sink += RefineFeaturePoint(image1, m.x[0], m.y[0]).value_or(SubpixelOffset{}).dx;
          } else if (piece == 2) {
            const WindowTemplate window(image1, m.x[0], m.y[0], kRadius, AlignmentMethod::Alignment);
            std::optional<WindowPlacement> in2, in3;
            window.LocateBoth(image2, m.x[1], m.y[1], image3, m.x[2], m.y[2], in2, in3);
            sink += in2 ? in2->dx : 0;
          } else {
            SubpixelMatch out;
            sink += RefineMatch(image1, image2, image3, m, parameters, out) ? out.x[1] : 0;
          }
        }
      },
      1.0 / static_cast<double>(records.size()));
  benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_AlignmentPieces)->DenseRange(0, 2)->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_RecordPieces)->DenseRange(0, 3)->MinTime(0.5)->Repetitions(3);
BENCHMARK(BM_Matching)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(3);
// The third argument: 1 with the half-resolution retry of failed windows (the default), 0 without.
BENCHMARK(BM_Refinement)
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(3);

void PrintShare(const std::string& refinement, const std::string& matching) {
  const auto& t = bench::Timings();
  if (!t.count(refinement) || !t.count(matching)) return;
  const bench::Timing& r = t.at(refinement);
  const bench::Timing& m = t.at(matching);
  std::printf("%-22s %8.2f ms wall, %8.2f ms CPU; %-16s %8.2f ms wall, %8.2f ms CPU; refinement / matching: "
              "%.2f (wall), %.2f (CPU)\n",
              refinement.c_str(), 1e3 * r.wall, 1e3 * r.cpu, matching.c_str(), 1e3 * m.wall, 1e3 * m.cpu,
              r.wall / m.wall, r.cpu / m.cpu);
}

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& t = tessaly::bench::Timings();
  for (const char* piece : {"template", "translation step", "affine step"}) {
    if (t.count(piece)) std::printf("%-16s %6.0f ns CPU per call\n", piece, 1e9 * t.at(piece).cpu);
  }
  for (const char* piece :
       {"record: template", "record: feature peak", "record: template, alignments", "record: whole"}) {
    if (t.count(piece)) std::printf("%-30s %6.0f ns CPU per record\n", piece, 1e9 * t.at(piece).cpu);
  }
  for (const char* points : {"harris", "both"}) {
    for (const char* method : {"alignment", "alignment (no retry)", "translation", "parabola"}) {
      tessaly::PrintShare(std::string(method) + " " + points, std::string("matching ") + points);
    }
  }
  return 0;
}
