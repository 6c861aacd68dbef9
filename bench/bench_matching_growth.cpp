// How the matchers' time grows with the image size at a constant density of points (2,200 per
// megapixel, about what the default threshold finds on photographs): 1 to 50 megapixels, 4:3 images,
// epipolar lines along the rows. Besides CPU and wall time per run, it counts the image-2 candidates in
// the epipolar band of each image-1 point: a band of fixed width along a line as long as the image is
// wide holds more points as the image grows, so the candidate pairs grow as n^1.5 while everything
// else a matcher does per point grows as n.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "matching/EpipolarBandIndex.h"
#include "matching/Matches.h"
#include "support/MatcherBench.h"

namespace tessaly {
namespace {

constexpr int kShift = 12, kRadius = 4, kSearch3 = 2;
constexpr double kPointsPerMegapixel = 2200;
constexpr float kThreshold = 0.5f, kDistance = 1.0f;

struct Scene {
  GrayImage image1, image2, image3;
  FeaturePointList list1, list2;
  Matches matches;
  double candidatesPerPoint = 0;
};

Scene MakeScene(double megapixels) {
  Scene s;
  const int width = static_cast<int>(std::lround(std::sqrt(megapixels * 1e6 * 4 / 3)));
  const int height = static_cast<int>(std::lround(width * 3.0 / 4.0));
  s.image1 = bench::SmoothTexture(width, height, 1);
  s.image2 = bench::ShiftedImage(s.image1, kShift);
  s.image3 = bench::ShiftedImage(s.image1, -kShift);
  std::mt19937 random(2);
  const int margin = 8;
  std::uniform_int_distribution<int> px(margin, width - margin - 1 - kShift), py(margin, height - margin - 1);
  std::uniform_int_distribution<int> pick(0, 4);
  const int n = static_cast<int>(kPointsPerMegapixel * width * height / 1e6);
  std::vector<FeaturePoint> second;
  for (int k = 0; k < n; ++k) {
    const FeaturePoint p(px(random), py(random));
    s.list1.Append(p);
    second.push_back(pick(random) != 0 ? FeaturePoint(p.x + kShift, p.y) : FeaturePoint(px(random) + kShift, py(random)));
  }
  std::shuffle(second.begin(), second.end(), random);
  for (const FeaturePoint& q : second) s.list2.Append(q);
  bench::SetShiftGeometry(s.matches);
  const EpipolarBandIndex band(s.list2);
  std::vector<int> candidates;
  double total = 0;
  for (const FeaturePoint& p : s.list1) {
    float line[3];
    s.matches.EpipolarLine(p.x, p.y, line);
    band.Collect(line, kDistance, candidates);
    total += static_cast<double>(candidates.size());
  }
  s.candidatesPerPoint = total / n;
  return s;
}

void BM_CorrelationGrowth(benchmark::State& state) {
  const double megapixels = static_cast<double>(state.range(0));
  const Scene s = MakeScene(megapixels);
  Matches matches = s.matches;
  bench::TimeRuns(state, "correlation " + std::to_string(state.range(0)), [&] {
    matches.MatchByCorrelation(s.image1, s.image2, s.image3, s.list1, s.list2, kRadius, kThreshold, kDistance,
                               kSearch3);
  });
  state.counters["points"] = s.list1.Count();
  state.counters["candidates_per_point"] = s.candidatesPerPoint;
  state.counters["matches"] = matches.Count();
  state.counters["us_per_point"] = 1e6 * bench::Timings()["correlation " + std::to_string(state.range(0))].cpu /
                                   s.list1.Count();
}

BENCHMARK(BM_CorrelationGrowth)
    ->Arg(1)->Arg(3)->Arg(6)->Arg(12)->Arg(25)->Arg(50)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(3);

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& t = tessaly::bench::Timings();
  if (t.count("correlation 1") && t.count("correlation 50")) {
    const double small = t.at("correlation 1").cpu, large = t.at("correlation 50").cpu;
    std::printf("correlation matching from 1 to 50 MP at 2,200 points per MP: CPU x%.1f (wall x%.1f), points x50, "
                "exponent %.2f (CPU)\n",
                large / small, t.at("correlation 50").wall / t.at("correlation 1").wall,
                std::log(large / small) / std::log(50.0));
  }
  return 0;
}
