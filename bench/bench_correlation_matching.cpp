// Correlation matching on a 12-megapixel triplet with 50,000 feature points per image: the shipped
// matcher against the plain quadratic scan, in one run.
//
// The plain scan's time grows linearly with the number of image-1 points (each is tested against every
// image-2 point), so besides the full scan it is also timed on the first tenth of them and scaled up;
// both shipped and plain are checked to give the same records on that tenth.

#include <cstdio>
#include <random>

#include <benchmark/benchmark.h>

#include "matching/Matches.h"
#include "matching/reference/CorrelationMatchingReference.h"
#include "support/MatcherBench.h"

namespace tessaly {
namespace {

constexpr int kWidth = 4000, kHeight = 3000, kPoints = 50000, kShift = 12;
constexpr int kRadius = 4, kSearch3 = 2;
constexpr float kThreshold = 0.5f, kDistance = 1.0f;

struct Scene {
  GrayImage image1, image2, image3;
  FeaturePointList list1, list2, list1Part;
  Matches matches;
};

const Scene& GetScene() {
  static const Scene scene = [] {
    Scene s;
    s.image1 = bench::SmoothTexture(kWidth, kHeight, 1);
    s.image2 = bench::ShiftedImage(s.image1, kShift);
    s.image3 = bench::ShiftedImage(s.image1, -kShift);
    std::mt19937 random(2);
    std::uniform_int_distribution<int> px(kRadius, kWidth - kRadius - 1 - kShift), py(kRadius, kHeight - kRadius - 1);
    std::uniform_int_distribution<int> pick(0, 4), step(-1, 1);
    std::vector<FeaturePoint> second;
    for (int k = 0; k < kPoints; ++k) {
      const FeaturePoint p(px(random), py(random));
      s.list1.Append(p);
      // Four in five points are seen in image 2 (some a row off); the rest of list 2 is elsewhere.
      if (pick(random) != 0) {
        second.emplace_back(p.x + kShift, std::clamp(p.y + (pick(random) == 0 ? step(random) : 0), kRadius, kHeight - kRadius - 1));
      } else {
        second.emplace_back(px(random) + kShift, py(random));
      }
    }
    std::shuffle(second.begin(), second.end(), random);
    for (const FeaturePoint& q : second) s.list2.Append(q);
    for (int k = 0; k < kPoints / 10; ++k) s.list1Part.Append(s.list1.At(k));
    bench::SetShiftGeometry(s.matches);
    return s;
  }();
  return scene;
}

void BM_Shipped(benchmark::State& state) {
  const Scene& s = GetScene();
  Matches matches = s.matches;
  bench::TimeRuns(state, "shipped", [&] {
    matches.MatchByCorrelation(s.image1, s.image2, s.image3, s.list1, s.list2, kRadius, kThreshold, kDistance,
                               kSearch3);
  });
  state.counters["matches"] = matches.Count();
}

void BM_ReferenceOnATenth(benchmark::State& state) {
  const Scene& s = GetScene();
  std::vector<Match> records;
  bench::TimeRuns(state, "reference", [&] {
    records = reference::MatchByCorrelation(s.matches, s.image1, s.image2, s.image3, s.list1Part, s.list2, kRadius,
                                            kThreshold, kDistance, kSearch3);
  }, 10.0);
  Matches shipped = s.matches;
  shipped.MatchByCorrelation(s.image1, s.image2, s.image3, s.list1Part, s.list2, kRadius, kThreshold, kDistance,
                             kSearch3);
  state.counters["identical"] = shipped.Records() == records ? 1 : 0;
  state.counters["matches"] = static_cast<double>(records.size());
}

void BM_ReferenceFull(benchmark::State& state) {
  const Scene& s = GetScene();
  std::vector<Match> records;
  bench::TimeRuns(state, "reference full", [&] {
    records = reference::MatchByCorrelation(s.matches, s.image1, s.image2, s.image3, s.list1, s.list2, kRadius,
                                            kThreshold, kDistance, kSearch3);
  });
  Matches shipped = s.matches;
  shipped.MatchByCorrelation(s.image1, s.image2, s.image3, s.list1, s.list2, kRadius, kThreshold, kDistance, kSearch3);
  state.counters["identical"] = shipped.Records() == records ? 1 : 0;
  state.counters["matches"] = static_cast<double>(records.size());
}

BENCHMARK(BM_Shipped)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Repetitions(3);
BENCHMARK(BM_ReferenceOnATenth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReferenceFull)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tessaly

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tessaly::bench::PrintRatio("correlation matching, 50,000 points per image, 12 MP (reference timed on a tenth, x10)",
                             "reference", "shipped");
  tessaly::bench::PrintRatio("correlation matching, 50,000 points per image, 12 MP (reference in full)",
                             "reference full", "shipped");
  return 0;
}
