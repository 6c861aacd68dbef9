// Epipolar-gradient detection with the dialog's defaults (scale 2, diameter 9, threshold 60, window
// radius 4, line skip 5 and column skip 1 in image 1, every line and column in image 2) on 1- and
// 12-megapixel image pairs through the workspace, the geometry set-up alone (once per geometry change
// on every pixel) and the two derivative filters alone, which dominate a detection.
//
// Memory: each detector holds seven float images, 28 bytes per pixel; a 12-megapixel pair therefore
// needs 2 x 12e6 x 28 B = 672 MB for its two epipolar-gradient detectors, besides the gray images and
// the minimum-eigenvalue detectors' responses (1 + 4 bytes per pixel and image).

#include <benchmark/benchmark.h>

#include "support/DetectionBench.h"
#include "workspace/ImageTriplet.h"

namespace tessaly {
namespace {

const std::array<float, 27> kZeroT{};

void BM_EpipolarDetectionPair(benchmark::State& state) {
  const bench::ImageSize& size = bench::kSizes[state.range(0)];
  ImageTriplet workspace;
  workspace.SetImage(0, bench::ShapesTexture(size.width, size.height, 1));
  workspace.SetImage(1, bench::ShapesTexture(size.width, size.height, 2));
  const std::array<float, 9> F = bench::RadialFundamentalMatrix(size.width, size.height);
  workspace.SetGeometry(kZeroT.data(), F.data());
  for (auto _ : state) {
    workspace.DetectEpipolarGradient(2.0f, 9, 60.0f, 4, 5, 1, true);
    benchmark::DoNotOptimize(workspace.GetFeatureList(0)->Count());
  }
  state.counters["points1"] = workspace.GetFeatureList(0)->Count();
  state.counters["points2"] = workspace.GetFeatureList(1)->Count();
}

void BM_SetEpipolarGeometry(benchmark::State& state) {
  const bench::ImageSize& size = bench::kSizes[state.range(0)];
  EpCornerDetector detector(size.width, size.height);
  const std::array<float, 9> F = bench::RadialFundamentalMatrix(size.width, size.height);
  for (auto _ : state) {
    detector.SetEpipolarGeometry(F.data());
    benchmark::DoNotOptimize(detector.LineAngle().Data());
  }
  state.counters["pixels"] = benchmark::Counter(static_cast<double>(size.width) * size.height,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ComputeDerivatives(benchmark::State& state) {
  const bench::ImageSize& size = bench::kSizes[state.range(0)];
  EpCornerDetector detector(size.width, size.height);
  detector.LoadSource(bench::ShapesTexture(size.width, size.height, 1));
  for (auto _ : state) {
    detector.ComputeDerivatives(2.0f, 9);
    benchmark::DoNotOptimize(detector.GetDerivativeX().Data());
  }
}

BENCHMARK(BM_EpipolarDetectionPair)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetEpipolarGeometry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComputeDerivatives)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessaly

BENCHMARK_MAIN();
