// Minimum-eigenvalue ("Harris") corner detection on 1- and 12-megapixel textured images: our detector
// (the library's response in strips of rows on all cores, scaled, then the strict 3x3 maximum scan
// above the threshold) beside one bare call of OpenCV's cornerMinEigenVal on the whole image (block 3,
// aperture 3), the same response work, on the same image, in one run. Both CPU time (all threads) and
// wall time are printed; on a shared machine the CPU ratio is the one that holds.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include "detection/CornerDetector.h"
#include "support/DetectionBench.h"
#include "support/MatcherBench.h"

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
  bench::TimeRuns(state, std::string("ours/") + bench::kSizes[state.range(0)].name, [&] {
    detector.Detect(points, 2.0f, 4);  // the dialog's defaults: threshold 2, window radius 4
    benchmark::DoNotOptimize(points.Count());
  });
  state.counters["points"] = points.Count();
  state.counters["MP"] = image.Width() * image.Height() / 1e6;
}

void BM_CornerMinEigenVal(benchmark::State& state) {
  const GrayImage& image = Image(static_cast<int>(state.range(0)));
  cv::Mat response(image.Height(), image.Width(), CV_32F);
  bench::TimeRuns(state, std::string("opencv/") + bench::kSizes[state.range(0)].name, [&] {
    cv::cornerMinEigenVal(image.View(), response, 3, 3);
    benchmark::DoNotOptimize(response.data);
  });
}

BENCHMARK(BM_HarrisDetect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_CornerMinEigenVal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& t = tessaly::bench::Timings();
  for (const auto& size : tessaly::bench::kSizes) {
    const std::string ours = std::string("ours/") + size.name, theirs = std::string("opencv/") + size.name;
    if (!t.count(ours) || !t.count(theirs)) continue;
    const tessaly::bench::Timing& a = t.at(ours);
    const tessaly::bench::Timing& b = t.at(theirs);
    std::printf("corner detection %s: ours %.4f s CPU, %.4f s wall; cornerMinEigenVal %.4f s CPU, %.4f s wall; "
                "ours / cornerMinEigenVal = %.2fx CPU, %.2fx wall\n",
                size.name, a.cpu, a.wall, b.cpu, b.wall, a.cpu / b.cpu, a.wall / b.wall);
  }
  return 0;
}
