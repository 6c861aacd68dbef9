// Corner detection by count beside the plain detection at a fixed threshold, on the same 1- and
// 12-megapixel textured images. The fixed threshold is the one the count chose, so both keep the same
// points and the difference is the cost of ranking the maxima (a partial selection).

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "detection/CornerDetector.h"
#include "support/DetectionBench.h"
#include "support/MatcherBench.h"

namespace tessaly {
namespace {

constexpr double kPerMegapixel = 5000;

const GrayImage& Image(int size) {
  static const GrayImage images[] = {bench::ShapesTexture(bench::kSizes[0].width, bench::kSizes[0].height, 1),
                                     bench::ShapesTexture(bench::kSizes[1].width, bench::kSizes[1].height, 1)};
  return images[size];
}

void BM_HarrisByCount(benchmark::State& state) {
  const GrayImage& image = Image(static_cast<int>(state.range(0)));
  CornerDetector detector(image.Width(), image.Height());
  detector.SetSource(&image);
  FeaturePointList points;
  CornerSelection selection;
  selection.count = CornerCountForImage(kPerMegapixel, image.Width(), image.Height());
  detector.Detect(points, selection, 4);  // as the fixed-threshold case: the response image is in memory
  bench::TimeRuns(state, std::string("count/") + bench::kSizes[state.range(0)].name, [&] {
    benchmark::DoNotOptimize(detector.Detect(points, selection, 4));
  });
  state.counters["points"] = points.Count();
}

void BM_HarrisFixedThreshold(benchmark::State& state) {
  const GrayImage& image = Image(static_cast<int>(state.range(0)));
  CornerDetector detector(image.Width(), image.Height());
  detector.SetSource(&image);
  FeaturePointList points;
  CornerSelection selection;
  selection.count = CornerCountForImage(kPerMegapixel, image.Width(), image.Height());
  const float threshold = detector.Detect(points, selection, 4).threshold;
  bench::TimeRuns(state, std::string("fixed/") + bench::kSizes[state.range(0)].name, [&] {
    detector.Detect(points, threshold, 4);
    benchmark::DoNotOptimize(points.Count());
  });
  state.counters["points"] = points.Count();
}

BENCHMARK(BM_HarrisFixedThreshold)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HarrisByCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& t = tessaly::bench::Timings();
  for (const auto& size : tessaly::bench::kSizes) {
    const std::string fixed = std::string("fixed/") + size.name, count = std::string("count/") + size.name;
    if (!t.count(fixed) || !t.count(count)) continue;
    std::printf("corner detection %s, %.0f per megapixel: fixed threshold %.4f s wall, %.4f s CPU; by count "
                "%.4f s wall, %.4f s CPU; count / fixed = %.3f wall, %.3f CPU\n",
                size.name, tessaly::kPerMegapixel, t.at(fixed).wall, t.at(fixed).cpu, t.at(count).wall,
                t.at(count).cpu, t.at(count).wall / t.at(fixed).wall, t.at(count).cpu / t.at(fixed).cpu);
  }
  return 0;
}
