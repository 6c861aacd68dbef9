// Minimum-eigenvalue ("Harris") corner detection on 1- and 12-megapixel textured images: our detector
// (response, then the strict 3x3 maximum scan above the threshold) beside OpenCV's goodFeaturesToTrack
// with the minimum-eigenvalue response and the same block size 3, on the same image, in one run.

#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "detection/CornerDetector.h"
#include "support/DetectionBench.h"

namespace tessaly {
namespace {

const GrayImage& Image(int size) {
  static const GrayImage images[] = {bench::ShapesTexture(bench::kSizes[0].width, bench::kSizes[0].height, 1),
                                     bench::ShapesTexture(bench::kSizes[1].width, bench::kSizes[1].height, 1)};
  return images[size];
}

void BM_HarrisDetect(benchmark::State& state) {
  const GrayImage& image = Image(static_cast<int>(state.range(0)));
  CornerDetector detector(image.Width(), image.Height());
  detector.SetSource(&image);
  FeaturePointList points;
  const bench::Stopwatch watch;
  for (auto _ : state) {
    detector.Detect(points, 2.0f, 4);  // the dialog's defaults: threshold 2, window radius 4
    benchmark::DoNotOptimize(points.Count());
  }
  bench::Record(state, std::string("harris/") + bench::kSizes[state.range(0)].name, watch);
  state.counters["points"] = points.Count();
  state.counters["MP"] = image.Width() * image.Height() / 1e6;
}

void BM_GoodFeaturesToTrack(benchmark::State& state) {
  const GrayImage& image = Image(static_cast<int>(state.range(0)));
  std::vector<cv::Point2f> corners;
  const bench::Stopwatch watch;
  for (auto _ : state) {
    // No limit on the count, quality 1 % of the best response, minimum distance 1 (3x3 maxima).
    cv::goodFeaturesToTrack(image.View(), corners, 0, 0.01, 1.0, cv::noArray(), 3, false);
    benchmark::DoNotOptimize(corners.data());
  }
  bench::Record(state, std::string("opencv/") + bench::kSizes[state.range(0)].name, watch);
  state.counters["points"] = static_cast<double>(corners.size());
}

BENCHMARK(BM_HarrisDetect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GoodFeaturesToTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& size : tessaly::bench::kSizes) {
    tessaly::bench::PrintRatio(std::string("corner detection ") + size.name, std::string("harris/") + size.name,
                               std::string("opencv/") + size.name);
  }
  return 0;
}
